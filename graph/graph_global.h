// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#if defined(GRAPH_LIBRARY)
// Building the library itself: marked symbols go out.
#define GRAPH_EXPORT Q_DECL_EXPORT
#else
// Its users import them.
#define GRAPH_EXPORT Q_DECL_IMPORT
#endif

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#if defined(PLOTITEM_LIBRARY)
// Building the library exports its symbols; code using it imports them.
#define PLOTITEM_EXPORT Q_DECL_EXPORT
#else
#define PLOTITEM_EXPORT Q_DECL_IMPORT
#endif

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// Built as a static library (the Windows build), nothing is exported or imported.
#if defined(KORVANE_STATIC_LIBRARIES)
#define PLOTITEM_EXPORT
#elif defined(PLOTITEM_LIBRARY)
// Building the library exports its symbols; code using it imports them.
#define PLOTITEM_EXPORT Q_DECL_EXPORT
#else
#define PLOTITEM_EXPORT Q_DECL_IMPORT
#endif

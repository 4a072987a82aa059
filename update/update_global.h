// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// Built as a static library (the Windows build), nothing is exported or imported.
#if defined(KORVANE_STATIC_LIBRARIES)
#define UPDATE_EXPORT
#elif defined(UPDATE_LIBRARY)
// Exports the marked classes when building the library; other code imports them.
#define UPDATE_EXPORT Q_DECL_EXPORT
#else
#define UPDATE_EXPORT Q_DECL_IMPORT
#endif

/*
 * Classes marked KORVANE_EXPORT are exported when KORVANE_LIBRARY is defined, imported otherwise.
 */
#pragma once

#include <QtGlobal>

#if defined(KORVANE_LIBRARY)
#define KORVANE_EXPORT Q_DECL_EXPORT
#else
#define KORVANE_EXPORT Q_DECL_IMPORT
#endif

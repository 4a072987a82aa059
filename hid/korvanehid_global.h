/*
 * Exports the marked classes when building the library, imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(KORVANEHID_LIBRARY)
#define KORVANEHID_EXPORT Q_DECL_EXPORT
#else
#define KORVANEHID_EXPORT Q_DECL_IMPORT
#endif

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtCore/qglobal.h>

#if defined(KORVANEARCHIVEIMPORT_LIBRARY)
#define KORVANEARCHIVEIMPORT_EXPORT Q_DECL_EXPORT
#else
// Code that uses the library without defining KORVANEARCHIVEIMPORT_LIBRARY gets this branch.
#define KORVANEARCHIVEIMPORT_EXPORT Q_DECL_IMPORT
#endif

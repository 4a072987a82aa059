// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QMetaType>
#include <QtGlobal>

// Built as a static library (the Windows build), nothing is exported or imported.
#if defined(KORVANE_STATIC_LIBRARIES)
#define KORVANEEXPORT_EXPORT
#elif defined(KORVANEEXPORT_LIBRARY)
#define KORVANEEXPORT_EXPORT Q_DECL_EXPORT
#else
#define KORVANEEXPORT_EXPORT Q_DECL_IMPORT
#endif

// The file exporters report failures as error(QFile::FileError); Qt does not declare the enum
// to its meta-type system, which queued connections, QVariant and QSignalSpy need.
Q_DECLARE_METATYPE(QFile::FileError)

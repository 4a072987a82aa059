#pragma once

#include <QFile>
#include <QMetaType>
#include <QtGlobal>

#if defined(KORVANEEXPORT_LIBRARY)
#define KORVANEEXPORT_EXPORT Q_DECL_EXPORT
#else
#define KORVANEEXPORT_EXPORT Q_DECL_IMPORT
#endif

// The file exporters report failures as error(QFile::FileError); Qt does not declare the enum
// to its meta-type system, which queued connections, QVariant and QSignalSpy need.
Q_DECLARE_METATYPE(QFile::FileError)

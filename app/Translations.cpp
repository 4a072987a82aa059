// SPDX-License-Identifier: GPL-3.0-or-later
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

const char* const ResourceFolder = ":/translations";

} // namespace

Translations::Translations(QObject* parent)
    : QObject(parent), m_own(new QTranslator(this)), m_qt(new QTranslator(this))
{
}

bool Translations::install(const QLocale& locale)
{
    // The C locale's languages would still name those of $LANGUAGE; a program run with LC_ALL=C
    // shows its own English, as gettext programs do.
    if (locale.language() == QLocale::C)
        return false;
    if (!m_own->load(locale, QStringLiteral("korvane"), QStringLiteral("_"),
                     QString::fromLatin1(ResourceFolder)))
        return false;
    QCoreApplication::installTranslator(m_own);
    // Qt's texts (standard buttons of the dialogs): the program's own copy where it carries one
    // (the Windows build), else the system's Qt's, when installed.
    if (m_qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                   QString::fromLatin1(ResourceFolder)) ||
        m_qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(m_qt);
    else
        qInfo("No Qt translation for %s; the dialogs' buttons stay English",
              qUtf8Printable(locale.name()));
    return true;
}

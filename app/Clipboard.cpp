// SPDX-License-Identifier: GPL-3.0-or-later
#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

// Passes text to and from the application's clipboard object and relays its change signal, so a
// property bound to the text is read again after each change.
Clipboard::Clipboard(QObject* parent) : QObject(parent), m_clipboard(QGuiApplication::clipboard())
{
    connect(m_clipboard, &QClipboard::dataChanged, this, &Clipboard::onDataChanged);
}

Clipboard::~Clipboard()
{
    m_clipboard = nullptr;
}

void Clipboard::setText(QString text)
{
    // The weak pointer turns null if the clipboard object is destroyed first; the text is then
    // dropped.
    if (m_clipboard)
        m_clipboard->setText(text, QClipboard::Clipboard);
}

QString Clipboard::getText() const
{
    return m_clipboard ? m_clipboard->text(QClipboard::Clipboard) : QString();
}

void Clipboard::clear()
{
    if (m_clipboard)
        m_clipboard->clear(QClipboard::Clipboard);
}

void Clipboard::onDataChanged()
{
    emit dataChanged();
}

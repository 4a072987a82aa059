// SPDX-License-Identifier: GPL-3.0-or-later
#include "JsonArrayStream.h"

#include "ProgressLine.h"

#include <QJsonArray>
#include <QJsonDocument>

QByteArray JsonArrayStream::element(const QJsonObject& object)
{
    // An array of the one object, less its "[\n" and "\n]\n": the indentation and the number
    // forms are QJsonDocument's own.
    const QByteArray array = QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Indented);
    return array.mid(2, array.size() - 5);
}

void JsonArrayStream::add(const QJsonObject& object)
{
    write((m_count == 0 ? QByteArrayLiteral("[\n") : QByteArrayLiteral(",\n")) + element(object));
    ++m_count;
}

void JsonArrayStream::finish()
{
    write(m_count == 0 ? QByteArrayLiteral("[\n]\n") : QByteArrayLiteral("\n]\n"));
    std::fflush(m_out);
}

void JsonArrayStream::write(const QByteArray& bytes)
{
    if (m_progress)
        m_progress->clear();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    // Out before the progress line is drawn again on the same terminal.
    if (m_progress && m_progress->isEnabled())
        std::fflush(m_out);
}

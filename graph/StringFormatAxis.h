// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AxisBase.h"

// A plain numeric axis whose labels come from a format text: "%1" in it stands for the value
// (default "%1", the bare number; "%1 V" appends a unit). The range follows the data; ticks
// fall on 1, 2 or 5 times a power of ten.
class GRAPH_EXPORT StringFormatAxis : public AxisBase
{
    Q_OBJECT
    Q_PROPERTY(QString format READ format WRITE setFormat NOTIFY formatChanged)

public:
    explicit StringFormatAxis(QObject* parent = nullptr);
    ~StringFormatAxis() override;

    QString describe(double value, double step) const override;

    QString format() const { return m_format; }
    void setFormat(const QString& format);

signals:
    void formatChanged();

private:
    QString m_format = QStringLiteral("%1");
};

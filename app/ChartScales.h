// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// The field pane's choice of scales, remembered in the program's settings (QSettings, group
// FieldPane) for the next start:
// - showScales: the time and percentage axes with their grid and the dashed line at the limit;
// - fit: the percentage axis fits the readings in view (their peak with headroom) instead of
//   the fixed scale of the limit basis (0..200 % occupational, 0..1000 % public).
// A fitted scale cannot be read without its labels, so either choice draws them (drawScales).
class ChartScales : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showScales READ showScales WRITE setShowScales NOTIFY showScalesChanged)
    Q_PROPERTY(bool fit READ fit WRITE setFit NOTIFY fitChanged)
    Q_PROPERTY(bool drawScales READ drawScales NOTIFY drawScalesChanged)

public:
    explicit ChartScales(QObject* parent = nullptr);

    bool showScales() const { return m_showScales; }
    bool fit() const { return m_fit; }
    bool drawScales() const { return m_showScales || m_fit; }
    void setShowScales(bool show);
    void setFit(bool fit);

signals:
    void showScalesChanged();
    void fitChanged();
    void drawScalesChanged();

private:
    void change(bool& member, bool value, const QString& key, void (ChartScales::*changed)());

    bool m_showScales;
    bool m_fit;
};

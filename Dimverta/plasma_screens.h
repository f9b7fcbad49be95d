// SPDX-License-Identifier: MIT
// KDE Plasma's own brightness service (PowerDevil's org.kde.ScreenBrightness):
// where it runs and offers displays, it owns the screens, and dimverta's
// choices, steps and wheel go through it, on its own scale of each display (0,
// the lowest still visible, to MaxBrightness), not behind its back over DDC/CI.
// Its BrightnessChanged tells each display's new level, whoever set it.
// Everything it sends is checked: a display's name must make an object path,
// its range must be a positive number, and a level is taken within the range.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QDBusMessage;

class PlasmaScreens : public QObject
{
    Q_OBJECT

public:
    explicit PlasmaScreens(QObject* parent);
    // Whether Plasma's service runs and has told of its displays.
    bool Owns() const { return !displays.empty(); }
    // Each display's level as Plasma last told it, in percent of its range.
    std::vector<int> Percents() const;
    // Every display to percent of its range, or moved by step percent of it from
    // its own level. done(reached) once each call has been answered: whether a
    // display took its level.
    void SetPercent(int percent, std::function<void(bool reached)> done);
    void Step(int step, std::function<void(bool reached)> done);

Q_SIGNALS:
    // Displays came or went, or a level changed.
    void Changed();

private Q_SLOTS:
    void OnBrightnessChanged(const QString& id, int brightness, const QString& client, const QString& context);
    void OnRangeChanged(const QString& id, int maximum, int brightness);
    void ReadDisplays();

private:
    struct DISPLAY
    {
        QString name;  // its object's, under /org/kde/ScreenBrightness
        int maximum;
        int brightness;
    };
    void Watch(const QString& newOwner);
    void ReadDisplay(const QString& name, unsigned generation);
    void SetEach(const std::function<int(const DISPLAY&)>& level, std::function<void(bool)> done);
    DISPLAY* Find(const QString& name);

    QString owner;            // the service's unique name, or ""
    unsigned generation = 0;  // answers to an older read are passed over
    std::vector<DISPLAY> displays;
};

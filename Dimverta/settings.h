// SPDX-License-Identifier: MIT
// dimverta's settings, in ~/.config/dimverta/dimverta.conf as QSettings keeps
// them, read so that nothing blocks (a FIFO in the file's place would hold the
// program before its window) and written so that a change that cannot be kept
// is said, once, instead of being lost at the next start.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

class QSettings;

class Settings : public QObject
{
    Q_OBJECT

public:
    explicit Settings(QObject* parent);
    bool Value(const char* key, bool fallback) const;
    // Kept for this run in any case; for the next ones where the file may be written.
    void SetValue(const char* key, bool value);
    // Says, where the settings found at start cannot be read or kept, why.
    void Check() { Say(problem); }

Q_SIGNALS:
    // The settings cannot be read or kept: said once, as one sentence.
    void Unkept(const QString& text);

private:
    void Say(const QString& text);

    QSettings* file = nullptr;  // none where the file is not a regular one
    QVariantMap values;         // this run's, where there is no file
    QString problem;
    bool said = false;
};

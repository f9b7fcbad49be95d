// SPDX-License-Identifier: MIT
#include "settings.h"

#include <QFileInfo>
#include <QSettings>

Settings::Settings(QObject* parent) : QObject(parent)
{
    QSettings probe;
    QFileInfo info(probe.fileName());
    // Only a regular file is read: QSettings opens whatever is there, and a FIFO's
    // open waits for a writer.
    if (info.exists() && !info.isFile()) {
        problem = QString("The settings in %1 cannot be kept: it is not a regular file.").arg(probe.fileName());
        return;
    }
    file = new QSettings(this);
    if (file->status() != QSettings::NoError)
        problem = QString("The settings in %1 cannot be read.").arg(file->fileName());
}

bool Settings::Value(const char* key, bool fallback) const
{
    return file ? file->value(key, fallback).toBool() : values.value(key, fallback).toBool();
}

void Settings::SetValue(const char* key, bool value)
{
    if (!file) {
        values.insert(key, value);
        Say(problem);
        return;
    }
    file->setValue(key, value);
    file->sync();
    if (file->status() != QSettings::NoError)
        Say(QString("The settings in %1 cannot be kept: it cannot be written.").arg(file->fileName()));
}

void Settings::Say(const QString& text)
{
    if (said || text.isEmpty())
        return;
    said = true;
    emit Unkept(text);
}

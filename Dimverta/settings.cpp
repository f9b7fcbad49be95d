// SPDX-License-Identifier: MIT
#include "settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

Settings::Settings(QObject* parent) : QObject(parent)
{
    // Where QSettings keeps the program's settings, named before it is made: it
    // reads whatever is there as it is made, and a FIFO's open waits for a writer.
    QString path = QString("%1/%2/%3.conf")
                       .arg(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                            QCoreApplication::organizationName(), QCoreApplication::applicationName());
    QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        problem = QString("The settings in %1 cannot be kept: it is not a regular file.").arg(path);
        return;
    }
    file = new QSettings(path, QSettings::IniFormat, this);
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

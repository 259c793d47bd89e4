// Precompiled into every test: Qt Test with all of Qt Core, and what most
// tests read and write.
#pragma once

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

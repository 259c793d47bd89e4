#pragma once
// Helpers the files of the Quelta ports dialog share: its texts, port letters and row values.

#include "core/Localization.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QString>

namespace studio::queltaports {

inline QString L(const char *text)
{
    return Localization::tr(text);
}

// Texts the window translates in its own context.
inline QString W(const char *text)
{
    return QCoreApplication::translate("studio::MainWindow", text);
}

inline QString letterOf(int index)
{
    return QString(QChar(u'A' + index));
}

inline QString valueOf(const QComboBox *box)
{
    return box->currentData().toString();
}

inline bool isLightKind(const QString &type)
{
    return type == u"light" || type == u"color";
}

inline bool hasHeightKeys(const QString &type)
{
    return isLightKind(type) || type == u"line";
}

} // namespace studio::queltaports

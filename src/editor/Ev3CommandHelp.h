#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace studio {

// One command of the EV3 C++ reference; the editor fills the same record from
// the other platforms' catalogues. An empty name stands for no command.
struct Ev3CommandHelp
{
    QString name;
    QString category;
    QString title;
    QString signature;
    QString snippet;
    QString description;
    QString parameters;
    QString returns;
    QString example;
    QString notes;
    QColor color;
    QString sensorCategory;
    QString sensorGroup;
};

// The 166 commands, built on first use.
const QList<Ev3CommandHelp> &ev3CommandHelpTable();
Ev3CommandHelp findEv3CommandHelp(const QString &name);
bool isBasicEv3Command(const QString &name);
// The 153 entries without the thirteen advanced commands, in table order.
const QList<Ev3CommandHelp> &basicEv3Commands();
// The identifier a call of the command begins with.
QString ev3CommandCallName(const Ev3CommandHelp &entry);

QString htmlWithLineBreaks(const QString &text);
void appendColoredHtmlSpan(QString &html, const QString &source, int start, int length, const QColor &colour);

void addEv3CommandHelp(QList<Ev3CommandHelp> &table, const char *name, const char *category, const char *title,
                       const char *signature, const char *snippet, const char *description, const char *parameters,
                       const char *returns, const char *example, const char *notes);
// The table's rows as written, "Sign" after "CosDegrees".
void addEv3CommandRows(QList<Ev3CommandHelp> &table);
QList<Ev3CommandHelp> buildEv3CommandHelpTable();

} // namespace studio

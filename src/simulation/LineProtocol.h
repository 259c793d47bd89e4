#pragma once

// The command server's line format: TAB-separated fields, percent-encoded
// arguments and replies. Pure functions, shared by the server, its tests and
// the fuzz target.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace studio::lineprotocol {

// "%" and two hexadecimal digits become that byte; anything else (a lone
// "%", "%zz", "+") stays as it is.
QByteArray percentDecode(const QByteArray &field);
// Every byte of the UTF-8 text outside A-Z a-z 0-9 - . _ ~ becomes "%XX".
void appendPercentEncoded(QByteArray &out, const QString &text);
QByteArray percentEncode(const QString &text);

// The reply text of a command result: booleans "1"/"0", doubles in their
// shortest form, lists and maps as compact JSON, an invalid or null value empty.
QString resultText(const QVariant &result);

struct CommandLine
{
    QString name;
    QStringList arguments;
};
// A line without its LF (one trailing CR is dropped here) split into the
// name (not decoded) and the decoded arguments.
CommandLine parseCommand(QByteArray line);

// The same split into buffers kept from line to line: once they have grown,
// a line costs no allocation (unless a caller kept a copy of a text).
struct CommandScratch
{
    CommandLine command;
    QByteArray decoded;
};
void parseCommand(QByteArrayView line, CommandScratch &scratch);
// The text of the UTF-8 bytes, as QString::fromUtf8 reads them, written over
// the string's own buffer.
void assignUtf8(QString &out, QByteArrayView bytes);

// A reply line: "OK\t<value>\n" or "ERR\t<error>\n".
void appendReply(QByteArray &out, const QVariant &result, const QString &error);

} // namespace studio::lineprotocol

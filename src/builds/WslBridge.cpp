/*
 * Builds the commands for a toolchain inside WSL and reads back what they print; it starts no
 * process itself. For a probe, wslProbeScript is the text for the shell's standard input and
 * wslProbeArguments the command line, while parseWslProbeOutput reads the tab-separated PELLAMY_
 * lines. These three share one format, so a changed field or argument position must change in each
 * of them. wslDistributionCandidate picks another distribution from the decoded list when a probe
 * found nothing.
 */
#include "builds/WslBridge.h"

#include "builds/TrustedFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace studio {

QString powershellQuote(const QString &text)
{
    QString quoted = text;
    // Inside single quotes PowerShell reads '' as one quote and expands no $ or backtick: it's
    // becomes 'it''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString wslSetupCommand()
{
    QStringList candidates = {QCoreApplication::applicationDirPath() + QStringLiteral("/scripts/setup-ev3-wsl.ps1")};
#ifdef KV_SOURCE_TREE_RUNTIME
    // Developer builds only, and only from a folder nobody else can write.
    const QString tree = QFileInfo(QStringLiteral(KV_SOURCE_TREE_RUNTIME)).absolutePath() + QStringLiteral("/scripts");
    if (isTrustedFolder(tree))
        candidates.append(tree + QStringLiteral("/setup-ev3-wsl.ps1"));
#endif
    // When no candidate exists, the command still names the path beside the program.
    QString script = candidates.first();
    for (const QString &c : std::as_const(candidates)) {
        if (QFileInfo::exists(c)) {
            script = QFileInfo(c).absoluteFilePath();
            break;
        }
    }
    QString command = QStringLiteral("powershell -NoProfile -ExecutionPolicy Bypass -File ")
                      + powershellQuote(QDir::toNativeSeparators(script));
    const QString distribution = QSettings().value(QStringLiteral("compiler/wslDistro")).toString().trimmed();
    if (!distribution.isEmpty())
        command += QStringLiteral(" -Distribution ") + powershellQuote(distribution);
    return command;
}

QString decodeWslOutput(const QByteArray &bytes)
{
    // ASCII characters in UTF-16LE carry a zero high byte, so U arrives as 55 00; UTF-8 text has
    // no zero bytes.
    if (!bytes.contains('\0'))
        return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size() / 2);
    // The bound i + 1 leaves out an odd last byte instead of reading past the end.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        // Without the quint8 casts a byte from 0x80 up could be sign-extended and overwrite the
        // other half of the unit.
        const char16_t unit = char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8));
        // A byte order mark left in would keep the first line from matching a name such as
        // "Ubuntu".
        if (unit != 0xFEFF)
            text.append(QChar(unit));
    }
    return text;
}

QString wslProbeScript()
{
    // The distribution is printed before any check, so a failed probe reports it too. The wanted
    // compiler is tried first, then the one under /opt, then the one on PATH; with "custom", a
    // wanted compiler that fails ends the probe. The eabihf case must precede eabi*, which would
    // match it as well: arm-linux-gnueabihf is refused, arm-linux-gnueabi passes. Paths are
    // translated last, so a failure there exits with 1 after the toolchain line is already out.
    return QStringLiteral(R"sh(printf 'PELLAMY_DISTRO\t%s\n' "${WSL_DISTRO_NAME:-}"
want_gxx=${1:-}; want_gcc=${2:-}; want_cmake=${3:-}; want_ninja=${4:-}; choice=${5:-auto}
if [ $# -ge 5 ]; then shift 5; else shift $#; fi
pick_tool() {
  if [ -n "$1" ] && [ -x "$1" ]; then printf '%s' "$1"; else command -v "$2" 2>/dev/null || true; fi
}
cmake=$(pick_tool "$want_cmake" cmake)
ninja=$(pick_tool "$want_ninja" ninja)
try_compiler() {
  gxx=$1
  case "$gxx" in */*) ;; *) gxx=$(command -v "$gxx" 2>/dev/null) || return 1 ;; esac
  [ -n "$gxx" ] && [ -x "$gxx" ] || return 1
  if [ "$1" = "$want_gxx" ] && [ -n "$want_gcc" ]; then
    gcc=$want_gcc
  else
    case "$gxx" in *g++) gcc="${gxx%g++}gcc" ;; *) return 1 ;; esac
  fi
  [ -x "$gcc" ] || return 1
  target=$("$gxx" -dumpmachine 2>/dev/null) || return 1
  ctarget=$("$gcc" -dumpmachine 2>/dev/null) || return 1
  [ "$target" = "$ctarget" ] || return 1
  case "$target" in
    arm*linux*eabihf*) return 1 ;;
    arm*linux*eabi*) ;;
    *) return 1 ;;
  esac
  "$gxx" --version >/dev/null 2>&1 || return 1
  "$gcc" --version >/dev/null 2>&1 || return 1
  if [ -z "$cmake" ] || [ -z "$ninja" ]; then
    printf 'PELLAMY_MISSING_TOOLS\t%s\n' "$gxx"
    return 1
  fi
  "$cmake" --version >/dev/null 2>&1 || return 1
  "$ninja" --version >/dev/null 2>&1 || return 1
  printf 'PELLAMY_TOOLCHAIN\t%s\t%s\t%s\t%s\t%s\n' "$gxx" "$gcc" "$cmake" "$ninja" "${WSL_DISTRO_NAME:-}"
}
found=0
if [ -n "$want_gxx" ]; then
  if try_compiler "$want_gxx"; then found=1; elif [ "$choice" = custom ]; then exit 1; fi
fi
if [ "$found" = 0 ] && try_compiler /opt/pellamy-toolchain/bin/arm-c4ev3-linux-uclibceabi-g++; then found=1; fi
if [ "$found" = 0 ]; then
  onpath=$(command -v arm-c4ev3-linux-uclibceabi-g++ 2>/dev/null || true)
  if [ -n "$onpath" ] && try_compiler "$onpath"; then found=1; fi
fi
[ "$found" = 1 ] || exit 1
index=0
for path in "$@"; do
  linux=$(wslpath -a -u "$path" 2>/dev/null) || exit 1
  [ -n "$linux" ] || exit 1
  printf 'PELLAMY_PATH\t%s\t%s\n' "$index" "$linux"
  index=$((index + 1))
done
exit 0
)sh");
}

QStringList wslProbeArguments(const QString &distribution, const QString &arm, const QString &armC,
                              const QString &cmake, const QString &ninja, bool custom, const QStringList &paths)
{
    QStringList arguments;
    if (!distribution.isEmpty())
        arguments << QStringLiteral("--distribution") << distribution;
    // With -s the shell reads the script from standard input and takes what follows -- as $1, $2
    // and so on. The five values are passed even when empty, because the script shifts by five to
    // reach the paths.
    arguments << QStringLiteral("--exec") << QStringLiteral("/bin/sh") << QStringLiteral("-s") << QStringLiteral("--")
              << arm << armC << cmake << ninja << (custom ? QStringLiteral("custom") : QStringLiteral("auto"));
    for (const QString &p : paths)
        arguments << QDir::toNativeSeparators(p);
    return arguments;
}

WslProbeResult parseWslProbeOutput(const QByteArray &standardOutput, const QString &probedDistribution)
{
    WslProbeResult result;
    result.distribution = probedDistribution;
    const QString text = QString::fromUtf8(standardOutput);
    // Set by the bare word, so it is true even if the line has the wrong number of fields and
    // toolchain stays empty.
    result.toolchainLine = text.contains(QLatin1String("PELLAMY_TOOLCHAIN"));
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        QStringList fields = line.split(QLatin1Char('\t'));
        // A toolchain line whose distribution field is empty loses its tab to trim().
        if (fields.size() == 5 && fields.first() == QLatin1String("PELLAMY_TOOLCHAIN"))
            fields.append(QString());
        // A path counts when its index equals the number collected so far, which keeps
        // translatedPaths in step with the paths asked for: indices 0 and 2 yield just the first.
        if (fields.size() == 2 && fields.first() == QLatin1String("PELLAMY_DISTRO") && !fields.at(1).isEmpty())
            result.distribution = fields.at(1);
        else if (fields.size() == 3 && fields.first() == QLatin1String("PELLAMY_PATH")
                 && fields.at(1) == QString::number(result.translatedPaths.size()))
            result.translatedPaths.append(fields.at(2));
        else if (fields.size() == 6 && fields.first() == QLatin1String("PELLAMY_TOOLCHAIN")
                 && result.toolchain.isEmpty())
            result.toolchain = fields.mid(1);
    }
    // Waits for the loop's end, so that a PELLAMY_DISTRO line counts wherever it stands. Index 4
    // exists because a full line leaves exactly five entries.
    if (!result.toolchain.isEmpty() && result.toolchain.at(4).isEmpty())
        result.toolchain[4] = result.distribution;
    return result;
}

// A plain "Ubuntu" wins at once, otherwise the last untried match: Ubuntu-20.04, Ubuntu,
// Ubuntu-22.04 gives Ubuntu, and Ubuntu-22.04 once Ubuntu is in tried. Adding each answer to tried
// makes repeated calls end with an empty result.
QString wslDistributionCandidate(const QByteArray &listOutput, const QStringList &tried)
{
    QString candidate;
    for (const QString &raw : decodeWslOutput(listOutput).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.startsWith(QLatin1String("Ubuntu"), Qt::CaseInsensitive) || tried.contains(line))
            continue;
        candidate = line;
        if (line == QLatin1String("Ubuntu"))
            break;
    }
    return candidate;
}

} // namespace studio

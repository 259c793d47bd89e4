// Board ports and the serial messages of a real or a simulated board.
#include "arduino/toolchain/ArduinoToolchain.h"
#include "arduino/toolchain/AvrSimulator.h"
#include "arduino/workspace/CircuitWorkspaceImpl.h"
#include "core/Localization.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace studio::arduino {

// Fills the port box from a board search and carries serial text between the page and a board.
// searchBoards asks the toolchain for a listing, and refreshPorts puts a result into the box.
// openMessages and sendMonitorLine prefer the simulated board while a run with a board in the
// circuit is on, and otherwise turn to the toolchain's monitor. showMonitorText adds received text
// to the view, with the line-end state kept by its caller so that each source has its own.
QStringList boardPortAddresses(const QJsonObject &result)
{
    QJsonArray entries = result.value(QLatin1String("detected_ports")).toArray();
    if (entries.isEmpty())
        entries = result.value(QLatin1String("ports")).toArray();
    QStringList addresses;
    for (const QJsonValue &entry : std::as_const(entries)) {
        const QJsonObject object = entry.toObject();
        // The address may sit inside a "port" object or directly in the entry:
        // {"port":{"address":"COM3"}} and {"address":"COM3"} both give COM3. An entry with neither
        // is left out.
        QString address = object.value(QLatin1String("port")).toObject().value(QLatin1String("address")).toString();
        if (address.isEmpty())
            address = object.value(QLatin1String("address")).toString();
        if (!address.isEmpty())
            addresses.append(address);
    }
    return addresses;
}

void CircuitWorkspace::Impl::searchBoards()
{
    if (toolchain->isBusy()) {
        showStatus(Localization::tr("Дождись завершения текущего действия или нажми «Остановить модель»."));
        return;
    }
    toolchainOutput.clear();
    statusLabel->setText(Localization::tr("Ищем подключённые платы…"));
    toolchain->listBoards();
}

void CircuitWorkspace::Impl::refreshPorts(bool success, const QJsonObject &result)
{
    // Clearing the box also loses a port typed by hand, so the text is saved first and put back
    // even when the search did not list it.
    const QString kept = portCombo->currentText();
    portCombo->clear();
    const QStringList addresses = boardPortAddresses(result);
    portCombo->addItems(addresses);
    if (!kept.isEmpty())
        portCombo->setEditText(kept);
    else if (portCombo->count() > 0)
        portCombo->setCurrentIndex(0);
    if (!success)
        return;
    const QString port = portCombo->currentText().trimmed();
    QString text;
    if (addresses.isEmpty())
        text = Localization::tr("Плата не найдена. Подключи её USB-кабелем и попробуй ещё раз.");
    else if (!addresses.contains(port))
        text = Localization::tr("Выбери порт своей платы в списке.");
    else
        text = Localization::tr("Выбран порт ") + port + Localization::tr(". Можно загрузить программу.");
    statusLabel->setText(text);
    appendOutput(text + QLatin1Char('\n'));
}

void CircuitWorkspace::Impl::openMessages()
{
    showOutputPage(monitorView->parentWidget());
    if (simulationRunning && !boardComponents().isEmpty()) {
        statusLabel->setText(Localization::tr("Сообщения виртуальной платы"));
        return;
    }
    const QString port = portCombo->currentText().trimmed();
    if (port.isEmpty()) {
        showStatus(Localization::tr("Выбери COM-порт подключённой платы."));
        return;
    }
    if (monitorRunning) {
        statusLabel->setText(Localization::tr("Сообщения подключённой платы"));
        return;
    }
    toolchainOutput.clear();
    // A new connection must not join its first bytes to a character or a CR left from the last
    // one.
    monitorDecoder.resetState();
    monitorEndedInCr = false;
    monitorRunning = toolchain->startMonitor(port, baudCombo->currentData().toInt());
}

void CircuitWorkspace::Impl::showMonitorText(QString text, bool &endedInCr)
{
    if (text.isEmpty())
        return;
    // The view breaks the line at a CR and again at its LF unless the two
    // arrive together.
    if (endedInCr && text.startsWith(u'\n'))
        text.remove(0, 1);
    // Noted after a leading LF is dropped: "a\r" then "\nb" inserts the CR once and then "b". A
    // lone LF that was dropped clears the flag, so a second LF still breaks the line.
    endedInCr = text.endsWith(u'\r');
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.isEmpty())
        return;
    // A cursor of its own adds the text at the end, wherever the user's cursor stands.
    QTextCursor cursor(monitorView->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    monitorView->setTextCursor(cursor);
    monitorView->ensureCursorVisible();
}

void CircuitWorkspace::Impl::sendMonitorLine()
{
    const QByteArray bytes = monitorInput->text().toUtf8() + '\n';
    if (simulationRunning && !boardComponents().isEmpty()) {
        avr->sendSerial(bytes);
        monitorInput->clear();
        return;
    }
    // A line the monitor did not take stays in the input, ready to be sent again.
    if (toolchain->writeMonitor(bytes))
        monitorInput->clear();
}

} // namespace studio::arduino

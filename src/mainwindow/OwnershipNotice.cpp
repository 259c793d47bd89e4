#include "mainwindow/OwnershipNotice.h"

#include "core/Localization.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace studio {

namespace {

constexpr quint8 kAllHeld = 0b111;

int keyCodeOf(const QKeyEvent *event)
{
    const int scanCode = int(event->nativeScanCode());
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))
        return std::max(0, scanCode - 8);
    return scanCode;
}

} // namespace

OwnershipNotice::OwnershipNotice(QWidget *window, const char *const *digests)
    : QObject(window)
    , m_window(window)
    , m_keyCodes(keySequence(digests))
{
    if (!m_keyCodes.isEmpty())
        qApp->installEventFilter(this);
}

const char *const *OwnershipNotice::builtInDigests()
{
    static const char *const digests[3] = {"", "", ""};
    return digests;
}

QByteArray OwnershipNotice::keySequence(const char *const *digests)
{
    if (!digests)
        return {};
    QByteArray codes;
    for (int k = 0; k < 3; ++k) {
        const QByteArray wanted = QByteArray::fromHex(QByteArray(digests[k] ? digests[k] : ""));
        if (wanted.size() != 32)
            return {};
        int found = 0;
        for (int c = 1; c <= 127 && !found; ++c) {
            if (QCryptographicHash::hash(codes + char(c), QCryptographicHash::Sha256) == wanted)
                found = c;
        }
        if (!found || codes.contains(char(found)))
            return {};
        codes.append(char(found));
    }
    return codes;
}

QDialog *OwnershipNotice::openNotice() const
{
    return m_dialog;
}

bool OwnershipNotice::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ApplicationDeactivate
        || (type == QEvent::WindowDeactivate && watched == m_window && !m_dialog && !m_openPending)) {
        m_heldMask = 0;
        if (m_triggered == 1)
            m_triggered = 0;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || (widget->window() != m_window && (!m_dialog || widget->window() != m_dialog)))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const bool release = type == QEvent::KeyRelease;
    Qt::KeyboardModifiers modifiers = key->modifiers();
    const Qt::KeyboardModifier own = key->key() == Qt::Key_Control ? Qt::ControlModifier
                                     : key->key() == Qt::Key_Shift ? Qt::ShiftModifier
                                                                   : Qt::NoModifier;
    if (release)
        modifiers &= ~Qt::KeyboardModifiers(own);
    else
        modifiers |= own;
    const bool handled = handleKey(keyCodeOf(key), modifiers, release, key->isAutoRepeat(),
                                   type == QEvent::ShortcutOverride, own != Qt::NoModifier);
    if (handled)
        event->accept();
    return handled;
}

bool OwnershipNotice::handleKey(int code, Qt::KeyboardModifiers modifiers, bool release, bool autoRepeat,
                                bool shortcutOverride, bool controlOrShift)
{
    const int index = code >= 1 && code <= 127 ? int(m_keyCodes.indexOf(char(code))) : -1;
    const bool relevant = index >= 0 || controlOrShift;
    if (m_dialog && !(release && relevant))
        return false;
    quint8 mask = m_heldMask;
    if (index >= 0 && !autoRepeat) {
        if (release)
            mask &= quint8(~(1u << index));
        else
            mask |= quint8(1u << index);
    }
    if (!shortcutOverride) {
        m_heldMask = mask;
        const bool chord = checkChord(mask == kAllHeld, modifiers);
        return relevant && chord;
    }
    const Qt::KeyboardModifiers watchedModifiers =
        modifiers
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::GroupSwitchModifier);
    return relevant && mask == kAllHeld && watchedModifiers == (Qt::ShiftModifier | Qt::ControlModifier) && !m_dialog;
}

bool OwnershipNotice::checkChord(bool allHeld, Qt::KeyboardModifiers modifiers)
{
    if (!allHeld || !(modifiers & Qt::ControlModifier) || !(modifiers & Qt::ShiftModifier)) {
        if (m_triggered == 1)
            m_triggered = 0;
        return false;
    }
    if ((modifiers & (Qt::AltModifier | Qt::MetaModifier | Qt::GroupSwitchModifier)) || m_dialog)
        return false;
    if (m_triggered)
        return true;
    if (!m_window->isActiveWindow() || QApplication::activeModalWidget())
        return false;
    m_triggered = 1;
    if (m_openPending)
        return true;
    m_openPending = true;
    QTimer::singleShot(0, this, &OwnershipNotice::openQueued);
    return true;
}

void OwnershipNotice::openQueued()
{
    m_openPending = false;
    if (!m_window->isActiveWindow() || QApplication::activeModalWidget())
        return;
    auto *dialog = new QDialog(m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Kelvaris"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->addWidget(new QLabel(Localization::tr("Автор программы — студия Vantreel."), dialog));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    buttons->button(QDialogButtonBox::Close)->setText(Localization::tr("Закрыть"));
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    m_dialog = dialog;
    dialog->open();
}

} // namespace studio

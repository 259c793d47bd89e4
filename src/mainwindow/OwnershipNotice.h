#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

namespace studio {

// A notice naming the program's author, opened when the user holds a chord of
// three keys with Control and Shift in the main window. The chord is derived
// from three SHA-256 digests; with empty digests the notice stays inert and
// installs no filter.
class OwnershipNotice : public QObject
{
    Q_OBJECT

public:
    // digests: three zero-terminated hexadecimal texts; entry k is the digest
    // of the first k key codes of the chord.
    OwnershipNotice(QWidget *window, const char *const *digests);

    // The digest list of this build: three empty entries.
    static const char *const *builtInDigests();
    // The chord's three key codes, or empty when the digests name none.
    static QByteArray keySequence(const char *const *digests);

    QByteArray keyCodes() const { return m_keyCodes; }
    // The open notice dialog, or null.
    QDialog *openNotice() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleKey(int code, Qt::KeyboardModifiers modifiers, bool release, bool autoRepeat, bool shortcutOverride,
                   bool controlOrShift);
    bool checkChord(bool allHeld, Qt::KeyboardModifiers modifiers);
    void openQueued();

    QWidget *m_window;
    QByteArray m_keyCodes;
    quint8 m_heldMask = 0;
    int m_triggered = 0;
    QPointer<QDialog> m_dialog;
    bool m_openPending = false;
};

} // namespace studio

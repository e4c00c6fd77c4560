#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

// The Transpose dialog: shows the song's current key and offers the 31 key
// names as the target, preset to the current key. "OK" stays disabled while
// the empty entry is chosen, so the dialog never answers with no key.
class TTransposeForm : public QDialog
{
    Q_OBJECT

public:
    explicit TTransposeForm(const QString &currentKey, QWidget *parent = nullptr);

    QComboBox *keyBox() const { return m_cbKey; }
    QLabel *currentKeyLabel() const { return m_lblCurrentKey; }
    QLabel *warningLabel() const { return m_lblWarning; }
    QPushButton *okButton() const { return m_ok; }
    QString chosenKey() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateOk();

    QLabel *m_lblCurrentKey = nullptr;
    QLabel *m_lblWarning = nullptr;
    QComboBox *m_cbKey = nullptr;
    QPushButton *m_ok = nullptr;
};

// Shows the Transpose dialog modally over parent (through execDialog). True
// with the chosen key in *chosenKey after "OK"; false after "Cancel".
bool ShowTransposeDialog(QWidget *parent, const QString &currentKey, QString *chosenKey);

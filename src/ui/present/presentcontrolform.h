#pragma once

#include "core/present/presentscreen.h"

#include <QDialog>
#include <QImage>
#include <QPointer>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TPresentForm;

// The presentation control window: steers the open presentation from the
// operator's monitor. It keeps no presentation state of its own: each
// command acts on the presentation window, then the tree, the source text
// and the preview follow what the presentation shows.
//
// One exists at a time (instance()); it deletes itself when closed, and
// closing it closes the presentation (and the other way round).
class TPresentControlForm : public QDialog
{
    Q_OBJECT

public:
    // The preview's size.
    static constexpr int PreviewWidth = 280;
    static constexpr int PreviewHeight = 210;

    // anchor: a window on the monitor the control window is centred on.
    explicit TPresentControlForm(TPresentForm *presentation, QWidget *anchor = nullptr);
    ~TPresentControlForm() override;
    Q_DISABLE_COPY(TPresentControlForm)

    static TPresentControlForm *instance();

    // Fills the tree from the presentation's items.
    void loadTree();
    // Starts the presentation and shows this window over the anchor's
    // monitor.
    void showControl();

    QTreeWidget *tree() const { return m_tree; }
    QPlainTextEdit *sourceText() const { return m_source; }
    const QImage &preview() const { return m_preview; }
    // The buttons by their hint text ("Next Verse", "Close", ...).
    QAbstractButton *button(const QString &hint) const;

    // The commands of the buttons.
    void previousSong();
    void previousVerse();
    void nextVerse();
    void nextSong();
    void expandAll();
    void collapseAll();
    void addSong();
    void toggleBackgroundOnly();
    void showHelp();

    // Focuses the current screen's node, repaints the preview and refills
    // the source text when the current item changed.
    void synchronise();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    // Every command and key first notes the current item.
    void noteCurrent();
    bool handleKey(QKeyEvent *event);
    void appendItemNode(int index);
    void onCurrentNodeChanged(QTreeWidgetItem *node);
    void showSource(int index);
    void drawPreview();
    void fitCopyrightFont();
    QToolButton *addCommand(const QString &hint, const QString &objectName, const QIcon &icon,
        const QString &text, void (TPresentControlForm::*command)());

    QPointer<TPresentForm> m_presentation;
    QPointer<QWidget> m_anchor;
    QTreeWidget *m_tree = nullptr;
    QPlainTextEdit *m_source = nullptr;
    QLabel *m_previewLabel = nullptr;
    TPresentScreen m_previewScreen;
    QImage m_preview;
    QList<QAbstractButton *> m_buttons;
    bool m_loading = false;
    int m_noted = -1;
};

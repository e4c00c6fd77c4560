#pragma once

#include "ui/framework/vfbaseentry2.h"

class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QSpinBox;
class TChord;
class TMainForm;

// The Chord Manager: the chord diagrams of the dataset (KLChords), one at a
// time, with the chord name, the starting fret and the diagram, which the
// user edits with the mouse. The diagram is the working copy of the record's
// 36 cells: it is loaded whenever another record is shown (or a new one
// starts), written into the record before every post, and reloaded when an
// edit is cancelled. A click on the diagram of a record being browsed starts
// an edit first.
//
// Needs an open dataset (dmChords()); when its table cannot be made the
// window is not ready and OpenData fails.
class TChordsForm : public TVFBaseEntry2
{
    Q_OBJECT

public:
    explicit TChordsForm(QWidget *parent = nullptr);
    ~TChordsForm() override;

    QLineEdit *chordName() const { return m_chord; }
    QSpinBox *startingFret() const { return m_fret; }
    TChord *diagram() const { return m_diagram; }

    void StateChange() override;
    void DataChange() override;
    Status BeforePostRecord() override;
    QString IndexCaption(const QString &indexName) const override;
    std::unique_ptr<engine::Table> NewReaderTable() override;

    // The factory for the main window's manager registry: a Chord Manager
    // inside area, opened, or nullptr when it cannot open.
    static QMdiSubWindow *create(QMdiArea *area);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onDiagramAboutToEdit();
    void updateMinimumHeight();

    QLineEdit *m_chord = nullptr;
    QSpinBox *m_fret = nullptr;
    TChord *m_diagram = nullptr;
};

// Makes the main window's Chord Manager command create this window (the
// main window remembers it in Managers and closes and reopens it with the
// dataset).
void installChordManager(TMainForm *mainForm);
// The Chord Manager command: brings the open one to the front or creates it.
void openChordManager(TMainForm *mainForm);

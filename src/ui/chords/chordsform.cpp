/*
 * Builds the Chord Manager window on a chords table: a name box and a fret spin box bound to the
 * CHORD and FRET columns, and a displayed TChord for the cells. DataChange loads the diagram from
 * the record, and BeforePostRecord writes it back. A press on the diagram first calls
 * onDiagramAboutToEdit, which opens the browsed record for editing or inserts one into an empty
 * table. The window's minimum height is worked out when it is shown, from where the diagram ends
 * up.
 */
#include "ui/chords/chordsform.h"

#include "core/shell/messages.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"
#include "ui/chords/chordcontrol.h"
#include "ui/shell/helpwindow.h"
#include "ui/shell/mainwindow.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSpinBox>
#include <QVBoxLayout>

TChordsForm::TChordsForm(QWidget *parent)
    : TVFBaseEntry2(parent)
{
    setObjectName(QStringLiteral("TChordsForm"));
    setWindowTitle(QStringLiteral("Chord Manager"));
    setDefaultIndex(QStringLiteral("CHORD"));
    setReportName(QStringLiteral("Chord Report"));
    setHelpTopic(HelpTopic::ChordManager);
    // The standard tool bar; "Print" has no report here yet, so it stays disabled.

    if (TdmChords *chords = dmChords())
        setDataSet(chords->NewChordsTable());

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    m_chord = new QLineEdit(central);
    m_chord->setObjectName(QStringLiteral("Chord"));
    m_fret = new QSpinBox(central);
    m_fret->setObjectName(QStringLiteral("Fret"));
    m_fret->setRange(0, 24);
    m_fret->setMaximumWidth(80);
    m_diagram = new TChord(central);
    m_diagram->setObjectName(QStringLiteral("diagram"));
    // These equal TChord's defaults, giving a fixed 240 by 260 diagram once Display is on.
    m_diagram->setBoxSize(40);
    m_diagram->setLeftMargin(20);
    m_diagram->setTopMargin(40);
    m_diagram->setDisplay(true);

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Chord &Name"), m_chord);
    // Its access key is given with the others' ("S" opens the Setup menu).
    fields->addRow(QStringLiteral("Starting Fret"), m_fret);
    fields->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    m_chord->setMinimumWidth(160);
    auto *left = new QVBoxLayout;
    left->addLayout(fields);
    left->addStretch(1);
    auto *row = new QHBoxLayout(central);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(24);
    row->addLayout(left);
    row->addWidget(m_diagram, 0, Qt::AlignTop);
    row->addStretch(1);
    setCentralWidget(central);

    // Without a dataset the name and fret boxes stay unbound.
    if (DataSet()) {
        bindLineEdit(m_chord, QStringLiteral("CHORD"));
        bindSpinBox(m_fret, QStringLiteral("FRET"));
    }
    connect(m_diagram, &TChord::aboutToEdit, this, &TChordsForm::onDiagramAboutToEdit);
    // The buttons are refreshed after a mouse edit, because the press may have changed the
    // record's state.
    connect(m_diagram, &TChord::diagramEdited, this, [this] { UpdateButtons(); });
}

TChordsForm::~TChordsForm() = default;

QString TChordsForm::IndexCaption(const QString &indexName) const
{
    // Only the CHORD index has a caption, matched in any letter case; any other index gets an
    // empty text.
    if (indexName.compare(QLatin1String("CHORD"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Chord Name");
    return QString();
}

std::unique_ptr<engine::Table> TChordsForm::NewReaderTable()
{
    TdmChords *chords = dmChords();
    if (!chords)
        return nullptr;
    auto table = chords->NewChordsTable();
    // A missing chords module and a table that cannot be made both give nullptr.
    return table ? std::move(*table) : nullptr;
}

void TChordsForm::StateChange() { TVFBaseEntry2::StateChange(); }

void TChordsForm::DataChange()
{
    // While an edit is going on the diagram is the working copy: leave it.
    engine::Table *t = DataSet();
    // Browse and insert states reload the cells; with a closed table or none the diagram is left
    // as it was.
    if (t && t->isOpen() && t->state() != engine::Table::State::Edit)
        m_diagram->LoadDiagram(*t);
}

Status TChordsForm::BeforePostRecord()
{
    engine::Table *t = DataSet();
    // Without a dataset nothing is written, and the post goes on with an ok status.
    return t ? m_diagram->SaveDiagram(*t) : Status();
}

void TChordsForm::onDiagramAboutToEdit()
{
    engine::Table *t = DataSet();
    // Only a browsed record is opened here; in edit or insert state the press changes the working
    // copy directly.
    if (!t || !t->isOpen() || t->state() != engine::Table::State::Browse)
        return;
    if (t->isEmpty()) {
        // Nothing to edit: a click on an empty table starts a new chord.
        insertRecord();
        return;
    }
    // A refused edit is only reported; the buttons are refreshed either way.
    if (Status s = t->edit(); !s.ok())
        showError(s.message());
    UpdateButtons();
}

void TChordsForm::updateMinimumHeight()
{
    // Room for the whole diagram plus a margin below it, whatever the tool bar's height.
    const int bottom = m_diagram->mapTo(this, QPoint(0, m_diagram->height())).y();
    // bottom is the diagram's lower edge in this form's coordinates; 54 pixels go below it, and
    // 350 is the floor. For example, a diagram ending at y 300 gives a minimum of 354.
    setMinimumHeight(std::max(350, bottom + 54));
    if (QWidget *frame = parentWidget(); frame && qobject_cast<QMdiSubWindow *>(frame))
        frame->setMinimumHeight(frame->height() - height() + minimumHeight());
}

void TChordsForm::showEvent(QShowEvent *event)
{
    TVFBaseEntry2::showEvent(event);
    // Measured on show, after the layout has placed the diagram.
    updateMinimumHeight();
}

QMdiSubWindow *TChordsForm::create(QMdiArea *area) { return addToArea(new TChordsForm, area); }

void installChordManager(TMainForm *mainForm)
{
    mainForm->setManagerFactory(ManagerKind::Chord, &TChordsForm::create);
}

void openChordManager(TMainForm *mainForm)
{
    // The factory is installed only while no Chord Manager window exists.
    if (!mainForm->managerWindow(ManagerKind::Chord))
        installChordManager(mainForm);
    mainForm->showManager(ManagerKind::Chord);
}

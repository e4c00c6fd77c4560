#pragma once

#include "core/shell/inifile.h"

#include <QDialog>

#include <array>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TDateBox;

// "Page Setup": margins, orientation, fonts and options of the seven report
// kinds, one page each. Edits of several pages survive page changes; closing
// stores the page shown and writes the settings file.
class TPageSetupForm : public QDialog
{
    Q_OBJECT

public:
    enum Page : int {
        Overheads = 0,
        LeadSheets = 1,
        SetLists = 2,
        SongSheets = 3,
        SongReports = 4,
        TeamReports = 5,
        CCLIReports = 6,
        PageCount = 7
    };

    // onlyPage >= 0 shows that page alone.
    explicit TPageSetupForm(int onlyPage = -1, QWidget *parent = nullptr);
    ~TPageSetupForm() override;

    QTabWidget *tabs() const { return m_tabs; }
    // The controls of a page, found by their captions (for tests).
    QLineEdit *marginEdit(int page, int which) const; // 0 left, 1 right, 2 top, 3 bottom
    QLineEdit *gutterEdit(int page) const;
    QLineEdit *columnsEdit(int page) const;
    QLineEdit *copiesPerPageEdit() const;
    QPushButton *fontButton(int page, int position) const; // position 1..5
    QCheckBox *checkBox(int page, const QString &caption) const;
    QRadioButton *orientationButton(int page, int orientation) const;
    TDateBox *cclIDate(bool end) const;

    // Stores the page shown; false (after saying why) when a box does not
    // hold a number.
    bool storeCurrentPage();
    void done(int result) override;

    // Margins and gutters as the boxes show them: one or two decimals.
    static QString inchesText(double value);

private:
    struct PageControls;
    void buildPage(int page);
    void loadPage(int page);
    bool storePage(int page);
    void onPageChanged(int index);
    void chooseFont(int position);

    QTabWidget *m_tabs = nullptr;
    std::vector<std::unique_ptr<PageControls>> m_pages;
    std::array<TFontSetup, 5> m_workingFonts;
    int m_shownPage = -1;
    bool m_loading = false;
};

// Opens the window modally on every page (page < 0) or on one page alone.
void ShowPageSetup(int page, QWidget *parent);

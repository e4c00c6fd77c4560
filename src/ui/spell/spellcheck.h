#pragma once

class QPlainTextEdit;
class QWidget;

// Checks the spelling of the whole text of memo in the modal "Spelling"
// dialog, from the start to the end. Changes go into the memo as ordinary
// edits, so its textChanged fires and a data-bound memo writes its record.
// Gives false when no dictionary could be loaded (the user has been told
// why), true otherwise, whether or not anything changed. The focus is left
// in memo.
bool SpellCheckMemo(QPlainTextEdit *memo, QWidget *parent = nullptr);

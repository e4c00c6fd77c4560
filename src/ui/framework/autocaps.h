#pragma once

class QLineEdit;

// Capitals while typing: with the AutoCaps setting on, a typed character
// (codes 32 to 127) becomes upper case when the box is empty, when the
// character before the caret is a blank, or when the whole text is selected
// (so the typing replaces it). Typing at the very start of a non-empty box
// stays as typed. The setting is read at every key, so a change in General
// Setup applies at once.
void installAutoCaps(QLineEdit *edit);

#pragma once

class QWidget;

// Routes the core's messages and Yes/No questions to message boxes owned
// by parent (the main window), captioned with the product name, and shows
// the busy cursor while the core says it is busy.
void installMessageBoxes(QWidget *parent);

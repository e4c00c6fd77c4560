#pragma once

#include <QChar>
#include <QString>

class QWidget;

// The main window's menus, in the order of its menu bar. The menu bar is
// built from these titles, and the manager windows keep their access keys
// clear of them, so that Alt and a title's key opens that menu from
// anywhere in the program.
enum class MainMenu { File, Edit, View, Reports, Setup, Window, Help };
QString mainMenuTitle(MainMenu menu);
// The access keys of every main-menu title, upper case ("FEVRSWH").
QString mainMenuAccessKeys();

// The access key of a caption ("&Date" gives 'D'), upper case; a null
// character when it has none ("&&" is a plain ampersand).
QChar accessKey(const QString &caption);
// The caption as plain text: without its access key marker, and "&&" read
// as one ampersand.
QString withoutAccessKey(const QString &caption);

// Gives every label with a buddy under root an access key: a label that has
// none, or one a main-menu title uses, gets the first free letter of its
// caption (the initials of its words first, then its other letters, then
// its digits). Free means no main-menu title uses it and no other control
// that can be on screen with the label (the pages of a tab widget are never
// shown together) has it; when no letter is free, a letter only another
// control has is taken (Alt then moves between the two). A label whose
// caption has only main-menu letters stays without one. Captions with an
// access key of their own are kept.
void assignAccessKeys(QWidget *root);

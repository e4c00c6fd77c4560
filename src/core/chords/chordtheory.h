#pragma once

#include "engine/result.h"

#include <QList>
#include <QString>
#include <QStringView>

// What a chord name means in notes.
//
// A chord name is a root note, a quality and an optional "/" with a bass
// note: "C", "F#m7", "Bbmaj7", "D/F#", "Am/G". A note name is an upper-case
// letter A to G with at most one "#" or "b". Qualities and their tones
// (semitones above the root):
//   (none) 0 4 7        m 0 3 7          7 0 4 7 10       m7 0 3 7 10
//   maj7 0 4 7 11       sus2, 2 0 2 7    sus4, sus 0 5 7  7sus4 0 5 7 10
//   add9 0 4 7 14       6 0 4 7 9        m6 0 3 7 9       9 0 4 7 10 14
//   m9 0 3 7 10 14      maj9 0 4 7 11 14 dim 0 3 6       dim7 0 3 6 9
//   m7b5 0 3 6 10       aug, + 0 4 8
// with "M7" and "Maj7" also read as maj7.

// Pitch class of a note name: 0 (C) to 11 (B); "Cb" is 11, "E#" is 5.
// -1 for anything that is not a note name.
int pitchClass(QStringView note);

// The tones of a named chord as sets of pitch classes (bit n = pitch class n).
struct ChordTones
{
    int root = -1;
    int bass = -1; // the root when the name has no bass note
    quint16 tones = 0; // every tone that may sound, the bass included
    quint16 required = 0; // tones every voicing must sound
};

// Fails with Error::Code::Invalid when the name has no root, an unknown
// quality or a bass that is not a note name.
//
// Required are the root, the third (or the suspended tone), the seventh,
// sixth and ninth the name asks for, the altered fifth of dim and aug chords
// and the bass; the perfect fifth may be left out of seventh, sixth and
// ninth chords, as guitar voicings usually do.
Result<ChordTones> chordTones(QStringView name);

// Whether the notes (MIDI numbers, in any order) sound the chord: each pitch
// class is a tone of the chord, every required tone sounds and the lowest
// note is the bass (the root unless the name gives a bass note). Fails with
// Error::Code::Invalid and a text saying what is wrong.
Status checkVoicing(const ChordTones &chord, const QList<int> &notes);

// Name of a pitch class with sharps ("C#") or flats ("Db").
QString pitchClassName(int pc, bool flats);

-- A small dataset for the song reports: songs with chords, sections, roadmaps,
-- notes, a long line, a song longer than a page, a song without lyrics; a set
-- with a text item and an item whose song was deleted; members and a team.
INSERT INTO KLSongs (SONGID,SONGNR,TITLE,AUTHOR,COPYRIGHT,FIRSTLINE,PRIKEY,TIMESIG,ROADMAP,OVERMAP,SONGBOOK,ACTIVE,LYRICS,LYRICS2,INFO,CCLINR,TIMESUSED) VALUES (1,12,'Amazing Grace','Newton, John','Public Domain','A*ma*zing grace, how sweet the sound','G','3/4','V1 V2 V1','Verse 1,[PAGE],Verse 2',TRUE,TRUE,'[Verse 1]
.G          C       G
 A*ma*zing grace, how sweet the sound
.G              D
 That saved a wretch like me
.G          C        G
 I once was lost, but now am found
.Em      D       G
 Was blind but now I see

[Verse 2]
.G            C          G
 ''Twas grace that taught my heart to fear
.G              D
 And grace my fears relieved
;Slower here
.G          C           G
 How precious did that grace appear
.Em      D         G
 The hour I first believed

','','Start softly with piano only.
Full band from verse 2; hold the last chord four bars.','22025',7);
INSERT INTO KLSngCrd (UID, SongID, ChordID) SELECT 1, 1, MIN(UID) FROM KLChords WHERE CHORD='G';
INSERT INTO KLSngCrd (UID, SongID, ChordID) SELECT 2, 1, MIN(UID) FROM KLChords WHERE CHORD='C';
INSERT INTO KLSngCrd (UID, SongID, ChordID) SELECT 3, 1, MIN(UID) FROM KLChords WHERE CHORD='D';
INSERT INTO KLSngCrd (UID, SongID, ChordID) SELECT 4, 1, MIN(UID) FROM KLChords WHERE CHORD='Em';
INSERT INTO KLSongs (SONGID,SONGNR,TITLE,AUTHOR,COPYRIGHT,FIRSTLINE,PRIKEY,TIMESIG,ROADMAP,OVERMAP,SONGBOOK,ACTIVE,LYRICS,LYRICS2,INFO,CCLINR,TIMESUSED) VALUES (2,3,'Blessed Be','Smith, Ann/Jones, Bob','2002 Example Music','Every blessing You pour out','A','4/4','V C V C','',TRUE,TRUE,'[Verse]
.A                E
 Every blessing You pour out
.F#m              D
 I''ll turn back to praise
.A        E        F#m   D    A   E   F#m  D   Bm   E
 Blessed be

[Chorus]
.A    E     F#m   D
 Blessed be the name of the Lord, blessed be Your name, blessed be Your glorious name forever and ever
;Repeat twice
.A    E
 You give and take away','<B>Every blessing You pour out
I''ll turn back to praise

<I>Blessed be the name of the Lord','A long note that must wrap across the width of the page because it goes on and on about dynamics, the bridge, the tag at the end and who starts the count.','3798438',12);
INSERT INTO KLSngCrd (UID, SongID, ChordID) SELECT 5, 2, MIN(UID) FROM KLChords WHERE CHORD='A';
INSERT INTO KLSngCrd (UID, SongID, ChordID) SELECT 6, 2, MIN(UID) FROM KLChords WHERE CHORD='E';
INSERT INTO KLSngCrd (UID, SongID, ChordID) SELECT 7, 2, MIN(UID) FROM KLChords WHERE CHORD='F#m';
INSERT INTO KLSngCrd (UID, SongID, ChordID) SELECT 8, 2, MIN(UID) FROM KLChords WHERE CHORD='D';
INSERT INTO KLSngCrd (UID, SongID, ChordID) SELECT 9, 2, MIN(UID) FROM KLChords WHERE CHORD='Bm';
INSERT INTO KLSongs (SONGID,SONGNR,TITLE,AUTHOR,COPYRIGHT,FIRSTLINE,PRIKEY,TIMESIG,ROADMAP,OVERMAP,SONGBOOK,ACTIVE,LYRICS,LYRICS2,INFO,CCLINR,TIMESUSED) VALUES (3,40,'Long Song','Doe, Jane','2019 Long Songs Inc','Verse 1 line 1 of the long song goes here','D','6/8','V1 V2 V3 V4 V5 V6 V7 V8','',TRUE,FALSE,'[Verse 1]
.D        G         A        D
 Verse 1 line 1 of the long song goes here
.D        G         A        D
 Verse 1 line 2 of the long song goes here
.D        G         A        D
 Verse 1 line 3 of the long song goes here
.D        G         A        D
 Verse 1 line 4 of the long song goes here
.D        G         A        D
 Verse 1 line 5 of the long song goes here
.D        G         A        D
 Verse 1 line 6 of the long song goes here
.D        G         A        D
 Verse 1 line 7 of the long song goes here
.D        G         A        D
 Verse 1 line 8 of the long song goes here

[Verse 2]
.D        G         A        D
 Verse 2 line 1 of the long song goes here
.D        G         A        D
 Verse 2 line 2 of the long song goes here
.D        G         A        D
 Verse 2 line 3 of the long song goes here
.D        G         A        D
 Verse 2 line 4 of the long song goes here
.D        G         A        D
 Verse 2 line 5 of the long song goes here
.D        G         A        D
 Verse 2 line 6 of the long song goes here
.D        G         A        D
 Verse 2 line 7 of the long song goes here
.D        G         A        D
 Verse 2 line 8 of the long song goes here

[Verse 3]
.D        G         A        D
 Verse 3 line 1 of the long song goes here
.D        G         A        D
 Verse 3 line 2 of the long song goes here
.D        G         A        D
 Verse 3 line 3 of the long song goes here
.D        G         A        D
 Verse 3 line 4 of the long song goes here
.D        G         A        D
 Verse 3 line 5 of the long song goes here
.D        G         A        D
 Verse 3 line 6 of the long song goes here
.D        G         A        D
 Verse 3 line 7 of the long song goes here
.D        G         A        D
 Verse 3 line 8 of the long song goes here

[Verse 4]
.D        G         A        D
 Verse 4 line 1 of the long song goes here
.D        G         A        D
 Verse 4 line 2 of the long song goes here
.D        G         A        D
 Verse 4 line 3 of the long song goes here
.D        G         A        D
 Verse 4 line 4 of the long song goes here
.D        G         A        D
 Verse 4 line 5 of the long song goes here
.D        G         A        D
 Verse 4 line 6 of the long song goes here
.D        G         A        D
 Verse 4 line 7 of the long song goes here
.D        G         A        D
 Verse 4 line 8 of the long song goes here

[PAGE]
[Verse 5]
.D        G         A        D
 Verse 5 line 1 of the long song goes here
.D        G         A        D
 Verse 5 line 2 of the long song goes here
.D        G         A        D
 Verse 5 line 3 of the long song goes here
.D        G         A        D
 Verse 5 line 4 of the long song goes here
.D        G         A        D
 Verse 5 line 5 of the long song goes here
.D        G         A        D
 Verse 5 line 6 of the long song goes here
.D        G         A        D
 Verse 5 line 7 of the long song goes here
.D        G         A        D
 Verse 5 line 8 of the long song goes here

[Verse 6]
.D        G         A        D
 Verse 6 line 1 of the long song goes here
.D        G         A        D
 Verse 6 line 2 of the long song goes here
.D        G         A        D
 Verse 6 line 3 of the long song goes here
.D        G         A        D
 Verse 6 line 4 of the long song goes here
.D        G         A        D
 Verse 6 line 5 of the long song goes here
.D        G         A        D
 Verse 6 line 6 of the long song goes here
.D        G         A        D
 Verse 6 line 7 of the long song goes here
.D        G         A        D
 Verse 6 line 8 of the long song goes here

[Verse 7]
.D        G         A        D
 Verse 7 line 1 of the long song goes here
.D        G         A        D
 Verse 7 line 2 of the long song goes here
.D        G         A        D
 Verse 7 line 3 of the long song goes here
.D        G         A        D
 Verse 7 line 4 of the long song goes here
.D        G         A        D
 Verse 7 line 5 of the long song goes here
.D        G         A        D
 Verse 7 line 6 of the long song goes here
.D        G         A        D
 Verse 7 line 7 of the long song goes here
.D        G         A        D
 Verse 7 line 8 of the long song goes here

[Verse 8]
.D        G         A        D
 Verse 8 line 1 of the long song goes here
.D        G         A        D
 Verse 8 line 2 of the long song goes here
.D        G         A        D
 Verse 8 line 3 of the long song goes here
.D        G         A        D
 Verse 8 line 4 of the long song goes here
.D        G         A        D
 Verse 8 line 5 of the long song goes here
.D        G         A        D
 Verse 8 line 6 of the long song goes here
.D        G         A        D
 Verse 8 line 7 of the long song goes here
.D        G         A        D
 Verse 8 line 8 of the long song goes here
','','','',2);
INSERT INTO KLSngCrd (UID, SongID, ChordID) SELECT 10, 3, MIN(UID) FROM KLChords WHERE CHORD='D';
INSERT INTO KLSngCrd (UID, SongID, ChordID) SELECT 11, 3, MIN(UID) FROM KLChords WHERE CHORD='G';
INSERT INTO KLSngCrd (UID, SongID, ChordID) SELECT 12, 3, MIN(UID) FROM KLChords WHERE CHORD='A';
INSERT INTO KLSongs (SONGID,SONGNR,TITLE,AUTHOR,COPYRIGHT,FIRSTLINE,PRIKEY,TIMESIG,ROADMAP,OVERMAP,SONGBOOK,ACTIVE,LYRICS,LYRICS2,INFO,CCLINR,TIMESUSED) VALUES (4,0,'Quiet Song','Roe, Sam','2020 Quiet Music','','','','','',TRUE,TRUE,'','','','',0);
INSERT INTO KLSongs (SONGID,SONGNR,TITLE,AUTHOR,COPYRIGHT,FIRSTLINE,PRIKEY,TIMESIG,ROADMAP,OVERMAP,SONGBOOK,ACTIVE,LYRICS,LYRICS2,INFO,CCLINR,TIMESUSED) VALUES (5,7,'Not In Book','Unknown','Unknown','Never in the songbook','C','4/4','','',FALSE,TRUE,'.C      F
 Never in the songbook','','','',1);
INSERT INTO KLSngCrd (UID, SongID, ChordID) SELECT 13, 5, MIN(UID) FROM KLChords WHERE CHORD='C';
INSERT INTO KLSngCrd (UID, SongID, ChordID) SELECT 14, 5, MIN(UID) FROM KLChords WHERE CHORD='F';
INSERT INTO KLMember (MEMBERID, LNAME, FNAME, FULLNAME, EMAIL, PRIROLE, ACTIVE, BIRTHDATE) VALUES (1, 'Lee', 'Ann', 'Ann Lee', 'ann@example.org', 'Vocals', TRUE, '1980-04-02');
INSERT INTO KLMember (MEMBERID, LNAME, FNAME, FULLNAME, EMAIL, PRIROLE, ACTIVE, BIRTHDATE) VALUES (2, 'Stone', 'Bob', 'Bob Stone', '', 'Guitar', TRUE, '1975-11-20');
INSERT INTO KLMember (MEMBERID, LNAME, FNAME, FULLNAME, EMAIL, PRIROLE, ACTIVE, BIRTHDATE) VALUES (3, 'Ng', 'Cy', 'Cy Ng', 'cy@example.org', 'Keys', FALSE, '1990-01-15');
INSERT INTO KLTeam (TEAMID, TEAMNAME) VALUES (1, 'Morning Band');
INSERT INTO KLTeam (TEAMID, TEAMNAME) VALUES (2, 'Empty Team');
INSERT INTO KLTemMem (TEAMMEMID, TEAMID, MEMBERID) VALUES (1, 1, 1);
INSERT INTO KLTemMem (TEAMMEMID, TEAMID, MEMBERID) VALUES (2, 1, 2);
INSERT INTO KLSets (SETID, SETDATE, DESCR, LEADERID, CNTUSAGE, NOTES) VALUES (1, '2026-12-20', 'Advent 4', 1, TRUE, 'Communion after the sermon. The band stays on stage for the closing song; the keys play under the prayer and through the offering, and everybody meets at 8:30 for the run-through.');
INSERT INTO KLSets (SETID, SETDATE, DESCR, LEADERID, CNTUSAGE, NOTES) VALUES (2, '2026-12-27', 'Readings only', 0, TRUE, '');
INSERT INTO KLSetSng (SETSNGID, SETID, LISTPOS, SONGID, ISTEXT, THETEXT, PRIKEY) VALUES (1, 1, 1, 1, FALSE, '', 'A');
INSERT INTO KLSetSng (SETSNGID, SETID, LISTPOS, SONGID, ISTEXT, THETEXT, PRIKEY) VALUES (2, 1, 2, 0, TRUE, 'Offering', '');
INSERT INTO KLSetSng (SETSNGID, SETID, LISTPOS, SONGID, ISTEXT, THETEXT, PRIKEY) VALUES (3, 1, 3, 2, FALSE, '', 'A');
INSERT INTO KLSetSng (SETSNGID, SETID, LISTPOS, SONGID, ISTEXT, THETEXT, PRIKEY) VALUES (4, 1, 4, 99, FALSE, '', 'E');
INSERT INTO KLSetSng (SETSNGID, SETID, LISTPOS, SONGID, ISTEXT, THETEXT, PRIKEY) VALUES (5, 1, 5, 3, FALSE, '', 'D');
INSERT INTO KLSetSng (SETSNGID, SETID, LISTPOS, SONGID, ISTEXT, THETEXT, PRIKEY) VALUES (6, 2, 1, 0, TRUE, 'Psalm 23', '');
INSERT INTO KLSetMem (SETMEMID, SETID, LISTPOS, MEMBERID, NAME, ROLE) VALUES (1, 1, 1, 1, 'Ann Lee', 'Lead vocals');
INSERT INTO KLSetMem (SETMEMID, SETID, LISTPOS, MEMBERID, NAME, ROLE) VALUES (2, 1, 2, 2, 'Bob Stone', 'Acoustic guitar');

#pragma once

#include <QDialog>

#include <memory>

class QComboBox;
class Query;

// The Find Song dialog: a drop-down of the songs that have presentation
// lyrics (title and author columns), ordered by title. After "OK" the query
// stands on the chosen song and songId() gives its SONGID; "Cancel" chooses
// nothing. Needs an open dataset; without one the list is empty.
class TFindSongForm : public QDialog
{
    Q_OBJECT

public:
    explicit TFindSongForm(QWidget *parent = nullptr);
    ~TFindSongForm() override;

    QComboBox *songBox() const { return m_song; }
    // The list's query, moved to the chosen song by "OK" (nullptr when the
    // list could not be read).
    Query *query() const { return m_query.get(); }
    // SONGID of the chosen song; 0 when none.
    qint64 songId() const { return m_songId; }

    void accept() override;

    // Runs the dialog (through execDialog); the chosen SONGID, or 0 after
    // "Cancel" or when nothing was chosen.
    static qint64 chooseSong(QWidget *parent);

private:
    QComboBox *m_song = nullptr;
    std::unique_ptr<Query> m_query;
    qint64 m_songId = 0;
};

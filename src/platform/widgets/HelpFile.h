#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One topic of a help file: its context number, its title and its text in the help file's
// markup (see HelpFile).
struct HelpTopic
{
    unsigned long context = 0;
    QString title;
    QStringList lines;
};

// A help file in Velmora's own text format, read whole into memory. It knows nothing of
// windows: HelpWindow shows what topicHtml() gives.
//
// The format, UTF-8 text:
//
//   VELHELP 1                      first line: the format and its version
//   title: Velmora Help            header lines ("key: value") up to the first topic
//   contents: 10                   the context number of the contents topic
//   # a comment                    anywhere; the whole line is left out
//   @10 Contents                   a topic: "@", its context number, a space, its title
//   Text lines. A blank line ends a paragraph.
//   == A heading
//   - a list item
//       an indented example line (four spaces), shown as it stands in a fixed-width font
//   See [[20]] or [[20|recording a disk]]: links to other topics by context number.
//
// Context numbers are unique; a file that breaks the format is refused with the line at fault.
class HelpFile
{
public:
    // Reads and parses the file; nullopt when it cannot be read or is not a help file, with
    // the reason in *error when given.
    static std::optional<HelpFile> load(const QString& path, QString* error = nullptr);
    static std::optional<HelpFile> parse(const QByteArray& text, QString* error = nullptr);

    QString title() const { return m_title; }
    unsigned long contentsContext() const { return m_contents; }
    const std::vector<HelpTopic>& topics() const { return m_topics; }
    const HelpTopic* topic(unsigned long context) const;

    // The context numbers that a topic's links lead to, in the order they appear.
    std::vector<unsigned long> linksOf(const HelpTopic& topic) const;

    // The topic as rich text for a text browser; links are "topic:<context>" anchors. A link to
    // a topic the file does not have is shown as plain text.
    QString topicHtml(const HelpTopic& topic) const;

private:
    QString m_title;
    unsigned long m_contents = 0;
    std::vector<HelpTopic> m_topics;
};

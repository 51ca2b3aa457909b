#pragma once

#include "widgets/QXTableCell.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Byte ranges (location, length) of a cell's text that match the search, drawn on yellow.
using DirectoryMatches = std::vector<std::pair<std::size_t, std::size_t>>;

// A group row of the directory's results: the group's name and, at the right, its count.
class DSGroupCell : public QXTableCell {
public:
    DSGroupCell() : QXTableCell(std::string()) {}
    std::shared_ptr<platform::Cell> copy() const override;

    int groupItems() const { return _num; }
    void setGroupItems(int count) { _num = count; }
    const std::string& groupName() const { return _groupName; }
    void setGroupName(std::string name) { _groupName = std::move(name); }

    static platform::Size minimumSize() { return {10000, 20}; }
    platform::Size minSize() const override { return minimumSize(); }
    void drawInteriorWithFrame(const platform::Rect& cellFrame,
                               platform::View* controlView) override;

private:
    int _num = 0;
    std::string _groupName;
};

// The "name" column of a result row: the name over the title, at the left end of the row's
// rounded box.
class DSNameCell : public QXTableCell {
public:
    DSNameCell() : QXTableCell(std::string()) {}
    std::shared_ptr<platform::Cell> copy() const override;

    const std::string& name() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }
    std::string description() const override { return _descr; }
    void setDescription(std::string description) { _descr = std::move(description); }
    bool isContact() const { return _contact; }
    void setIsContact(bool flag) { _contact = flag; }
    const DirectoryMatches& nameMatches() const { return _nameMatches; }
    void setNameMatches(DirectoryMatches matches) { _nameMatches = std::move(matches); }
    const DirectoryMatches& descriptionMatches() const { return _descrMatches; }
    void setDescriptionMatches(DirectoryMatches matches) { _descrMatches = std::move(matches); }

    platform::Size minSize() const override { return {10000, 30}; }
    void drawInteriorWithFrame(const platform::Rect& cellFrame,
                               platform::View* controlView) override;
    // Where the name and the description are drawn in a frame (their widths end at the
    // frame's right edge).
    platform::Rect nameRect(const platform::Rect& cellFrame) const;
    platform::Rect descriptionRect(const platform::Rect& cellFrame) const;

private:
    std::string _name;
    std::string _descr;
    bool _contact = false;
    DirectoryMatches _nameMatches;
    DirectoryMatches _descrMatches;
};

// The "number" column of a result row: one number, at the right end of the row's box.
class DSNumberCell : public QXTableCell {
public:
    DSNumberCell() : QXTableCell(std::string()) {}
    std::shared_ptr<platform::Cell> copy() const override;

    const std::string& number() const { return _number; }
    void setNumber(std::string number) { _number = std::move(number); }
    const DirectoryMatches& numberMatches() const { return _numberMatches; }
    void setNumberMatches(DirectoryMatches matches) { _numberMatches = std::move(matches); }

    void drawInteriorWithFrame(const platform::Rect& cellFrame,
                               platform::View* controlView) override;

private:
    std::string _number;
    DirectoryMatches _numberMatches;
};

#pragma once

// studio::MemoryGrid: the editor of one cell map, the 156 memory cells of a
// Quelta controller program, 64 cells a page on three pages. Every accepted
// edit hands the whole map to the owner's callback.

#include <QJsonObject>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace studio {

class MemoryGrid : public QWidget
{
public:
    static constexpr int CellCount = 156;
    static constexpr int SlotsPerPage = 64;
    static constexpr double MaxMagnitude = 1e9;

    explicit MemoryGrid(std::function<void(const QJsonObject &)> onChanged = {}, QWidget *parent = nullptr);
    ~MemoryGrid() override;

    void setCells(const QJsonObject &cells);
    const QJsonObject &cellMap() const { return cells; }
    int currentPage() const { return page; }

private:
    void showPage();
    void commitCell(int slot);
    double valueOf(int cell) const;

    int page = 0;
    QJsonObject cells;
    std::array<QLabel *, SlotsPerPage> labels{};
    std::array<QLineEdit *, SlotsPerPage> editors{};
    QPushButton *previousButton = nullptr;
    QPushButton *nextButton = nullptr;
    QLabel *rangeLabel = nullptr;
    std::function<void(const QJsonObject &)> onChanged;
};

} // namespace studio

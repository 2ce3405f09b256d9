#include "platform/server/OutlineModel.h"

#include <algorithm>

#include "platform/server/MainThread.h"

namespace {

int32 clamp_level(int32 level)
{
	return level < 0 ? 0 : level;
}

} // namespace

OutlineModel::OutlineModel(QObject* parent) : QAbstractItemModel(parent)
{
	fRoot.level = -1;
}

OutlineModel::~OutlineModel() = default;

void OutlineModel::SetFonts(const QFont& rowFont, const QFont& emphasizedFont)
{
	fHasFonts = true;
	fRowFont = rowFont;
	fEmphasizedFont = emphasizedFont;
	if (!fFlat.empty())
		emit dataChanged(IndexOf(0), IndexOf(CountRows() - 1), {Qt::FontRole});
}

OutlineModel::Node* OutlineModel::NodeOf(const QModelIndex& index) const
{
	if (!index.isValid())
		return const_cast<Node*>(&fRoot);
	return static_cast<Node*>(index.internalPointer());
}

QModelIndex OutlineModel::IndexOfNode(const Node* node) const
{
	if (node == nullptr || node == &fRoot)
		return QModelIndex();
	return createIndex(node->row, 0, const_cast<Node*>(node));
}

QModelIndex OutlineModel::IndexOf(int32 index) const
{
	if (index < 0 || index >= CountRows())
		return QModelIndex();
	return IndexOfNode(fFlat[index]);
}

int32 OutlineModel::FullIndexOf(const QModelIndex& index) const
{
	if (!index.isValid() || index.model() != this)
		return -1;
	return NodeOf(index)->flat;
}

bool OutlineModel::IsExpanded(int32 index) const
{
	return index >= 0 && index < CountRows() && fFlat[index]->expanded;
}

int32 OutlineModel::LevelOf(int32 index) const
{
	return index >= 0 && index < CountRows() ? fFlat[index]->level : -1;
}

QString OutlineModel::TextOf(int32 index) const
{
	if (index < 0 || index >= CountRows())
		return QString();
	return QString::fromUtf8(fFlat[index]->text);
}

void OutlineModel::SetExpandedFlag(int32 index, bool expanded)
{
	if (index < 0 || index >= CountRows())
		return;
	fFlat[index]->expanded = expanded;
}

void OutlineModel::QueueExpansion(Node* node)
{
	if (node->expansionQueued)
		return;
	node->expansionQueued = true;
	fExpansionChanges.push_back(node);
}

std::vector<std::pair<QModelIndex, bool>> OutlineModel::TakeExpansionChanges()
{
	std::vector<std::pair<QModelIndex, bool>> changes;
	changes.reserve(fExpansionChanges.size());
	for (Node* node : fExpansionChanges) {
		node->expansionQueued = false;
		changes.emplace_back(IndexOfNode(node), node->expanded && !node->children.empty());
	}
	fExpansionChanges.clear();
	return changes;
}

bool OutlineModel::KeepsParents(int32 minLevel, int32 nextIndex) const
{
	if (nextIndex >= CountRows())
		return true;
	return fFlat[nextIndex]->level <= minLevel;
}

OutlineModel::Node* OutlineModel::ParentFor(int32 level, int32 before) const
{
	Node* node = before >= 0 ? fFlat[before] : nullptr;
	while (node != nullptr && node->level >= level)
		node = node->parent;
	return node != nullptr ? node : const_cast<Node*>(&fRoot);
}

int32 OutlineModel::PositionFor(const Node* parent, int32 before) const
{
	if (before < 0)
		return 0;
	const Node* node = fFlat[before];
	if (node == parent)
		return 0;
	while (node->parent != parent)
		node = node->parent;
	return node->row + 1;
}

void OutlineModel::Renumber(Node* parent, int32 fromRow)
{
	for (size_t row = size_t(fromRow); row < parent->children.size(); row++)
		parent->children[row]->row = int32(row);
}

void OutlineModel::RenumberFlat(int32 from)
{
	for (size_t index = size_t(from); index < fFlat.size(); index++)
		fFlat[index]->flat = int32(index);
}

void OutlineModel::InsertRows(int32 index, std::deque<DisplayRow> rows)
{
	MainThread::AssertCurrent("OutlineModel::InsertRows");
	if (rows.empty())
		return;
	index = std::clamp(index, 0, CountRows());

	NodeList nodes;
	nodes.reserve(rows.size());
	int32 minLevel = INT32_MAX;
	for (DisplayRow& row : rows) {
		auto node = std::make_unique<Node>();
		node->text = QByteArray(row.text.String(), row.text.Length());
		node->level = clamp_level(row.level);
		node->expanded = row.expanded;
		minLevel = std::min(minLevel, node->level);
		nodes.push_back(std::move(node));
	}
	rows.clear();

	if (!KeepsParents(minLevel, index)) {
		// Rows below the block would change their parent: rebuild the whole tree.
		NodeList all = TakeAll();
		all.insert(all.begin() + index, std::make_move_iterator(nodes.begin()),
		           std::make_move_iterator(nodes.end()));
		Relink(std::move(all));
		return;
	}

	// The full list first, so that each group finds its parent among the rows above it.
	std::vector<Node*> block;
	block.reserve(nodes.size());
	for (const auto& node : nodes)
		block.push_back(node.get());
	fFlat.insert(fFlat.begin() + index, block.begin(), block.end());
	RenumberFlat(index);

	// Rows of one level that follow each other are siblings: insert them as one group.
	size_t start = 0;
	while (start < nodes.size()) {
		size_t end = start + 1;
		while (end < nodes.size() && nodes[end]->level == nodes[start]->level)
			end++;
		const int32 before = index + int32(start) - 1;
		Node* parent = ParentFor(nodes[start]->level, before);
		const int32 position = PositionFor(parent, before);
		const bool firstChildren = parent != &fRoot && parent->children.empty();

		beginInsertRows(IndexOfNode(parent), position, position + int32(end - start) - 1);
		for (size_t i = start; i < end; i++)
			nodes[i]->parent = parent;
		parent->children.insert(parent->children.begin() + position,
		                        std::make_move_iterator(nodes.begin() + start),
		                        std::make_move_iterator(nodes.begin() + end));
		Renumber(parent, position);
		endInsertRows();

		if (firstChildren && parent->expanded)
			QueueExpansion(parent);
		start = end;
	}
	// Only rows with sub-rows have an arrow to set; leaves need nothing.
	for (Node* node : block) {
		if (node->expanded && !node->children.empty())
			QueueExpansion(node);
	}
}

void OutlineModel::RemoveRows(int32 index, int32 count)
{
	MainThread::AssertCurrent("OutlineModel::RemoveRows");
	if (index < 0 || count <= 0 || index >= CountRows())
		return;
	count = std::min(count, CountRows() - index);
	if (index == 0 && count == CountRows()) {
		Clear();
		return;
	}
	fExpansionChanges.clear();

	int32 minLevel = INT32_MAX;
	for (int32 i = index; i < index + count; i++)
		minLevel = std::min(minLevel, fFlat[i]->level);
	if (!KeepsParents(minLevel, index + count)) {
		NodeList all = TakeAll();
		all.erase(all.begin() + index, all.begin() + index + count);
		Relink(std::move(all));
		return;
	}

	// The block is made of whole subtrees; their roots are the rows whose parent lies above
	// the block. Remove them group by group, from the last, so earlier rows keep their place.
	std::vector<Node*> tops;
	for (int32 i = index; i < index + count; i++) {
		Node* node = fFlat[i];
		if (node->parent == &fRoot || node->parent->flat < index)
			tops.push_back(node);
	}
	fFlat.erase(fFlat.begin() + index, fFlat.begin() + index + count);

	size_t end = tops.size();
	while (end > 0) {
		size_t start = end - 1;
		while (start > 0 && tops[start - 1]->parent == tops[end - 1]->parent &&
		       tops[start - 1]->row + 1 == tops[start]->row)
			start--;
		Node* parent = tops[start]->parent;
		const int32 first = tops[start]->row;
		const int32 last = tops[end - 1]->row;
		beginRemoveRows(IndexOfNode(parent), first, last);
		parent->children.erase(parent->children.begin() + first,
		                       parent->children.begin() + last + 1);
		Renumber(parent, first);
		endRemoveRows();
		end = start;
	}
	RenumberFlat(index);
}

void OutlineModel::ChangeRow(int32 index, const DisplayRow& row)
{
	MainThread::AssertCurrent("OutlineModel::ChangeRow");
	if (index < 0 || index >= CountRows())
		return;
	Node* node = fFlat[index];
	if (clamp_level(row.level) != node->level) {
		// A new level moves rows between parents.
		NodeList all = TakeAll();
		all[index]->level = clamp_level(row.level);
		all[index]->text = QByteArray(row.text.String(), row.text.Length());
		all[index]->expanded = row.expanded;
		Relink(std::move(all));
		return;
	}
	const QByteArray text(row.text.String(), row.text.Length());
	if (text != node->text) {
		node->text = text;
		const QModelIndex modelIndex = IndexOfNode(node);
		emit dataChanged(modelIndex, modelIndex);
	}
	if (row.expanded != node->expanded) {
		node->expanded = row.expanded;
		if (!node->children.empty())
			QueueExpansion(node);
	}
}

void OutlineModel::Clear()
{
	MainThread::AssertCurrent("OutlineModel::Clear");
	if (fFlat.empty())
		return;
	fExpansionChanges.clear();
	beginResetModel();
	fFlat.clear();
	fRoot.children.clear();
	endResetModel();
}

OutlineModel::NodeList OutlineModel::TakeAll()
{
	NodeList all;
	all.reserve(fFlat.size());
	// Pre-order is full-list order; an explicit stack keeps deep outlines off the call stack.
	std::vector<std::pair<Node*, size_t>> stack{{&fRoot, 0}};
	while (!stack.empty()) {
		auto& [node, next] = stack.back();
		if (next == node->children.size()) {
			node->children.clear();
			stack.pop_back();
			continue;
		}
		std::unique_ptr<Node>& child = node->children[next++];
		Node* raw = child.get();
		all.push_back(std::move(child));
		stack.emplace_back(raw, 0);
	}
	return all;
}

void OutlineModel::Relink(NodeList nodes)
{
	fExpansionChanges.clear();
	beginResetModel();
	fFlat.clear();
	fFlat.reserve(nodes.size());
	fRoot.children.clear();
	for (auto& owned : nodes) {
		Node* node = owned.get();
		node->children.clear();
		node->expansionQueued = false;
		node->flat = int32(fFlat.size());
		Node* parent = ParentFor(node->level, int32(fFlat.size()) - 1);
		node->parent = parent;
		node->row = int32(parent->children.size());
		parent->children.push_back(std::move(owned));
		fFlat.push_back(node);
	}
	endResetModel();
	// A reset forgets the view's expansion: give it back every expanded row.
	for (Node* node : fFlat) {
		if (node->expanded && !node->children.empty())
			QueueExpansion(node);
	}
}

QModelIndex OutlineModel::index(int row, int column, const QModelIndex& parent) const
{
	const Node* node = NodeOf(parent);
	if (column != 0 || row < 0 || size_t(row) >= node->children.size())
		return QModelIndex();
	return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex OutlineModel::parent(const QModelIndex& child) const
{
	if (!child.isValid())
		return QModelIndex();
	return IndexOfNode(NodeOf(child)->parent);
}

int OutlineModel::rowCount(const QModelIndex& parent) const
{
	if (parent.column() > 0)
		return 0;
	return int(NodeOf(parent)->children.size());
}

int OutlineModel::columnCount(const QModelIndex&) const
{
	return 1;
}

bool OutlineModel::hasChildren(const QModelIndex& parent) const
{
	return !NodeOf(parent)->children.empty();
}

QVariant OutlineModel::data(const QModelIndex& index, int role) const
{
	if (!index.isValid())
		return QVariant();
	const Node* node = NodeOf(index);
	const bool emphasized = node->level == 0 && !node->children.empty();
	switch (role) {
	case Qt::DisplayRole:
	case Qt::ToolTipRole:
		return QString::fromUtf8(node->text);
	case Qt::FontRole:
		if (!fHasFonts)
			return QVariant();
		return emphasized ? fEmphasizedFont : fRowFont;
	case Qt::DecorationRole:
		if (emphasized && !fEmphasisIcon.isNull())
			return fEmphasisIcon;
		return QVariant();
	default:
		return QVariant();
	}
}

Qt::ItemFlags OutlineModel::flags(const QModelIndex& index) const
{
	if (!index.isValid())
		return Qt::NoItemFlags;
	return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Display lists: the captured features of one cover entry, indexed three
// ways: a region quadtree over the capture area (features overlapping a
// box), an AVL tree by record number (which owns the feature records), and
// per display window the cached set of features overlapping its last query
// box, in record-number order. Failures are reported as non-fatal messages
// through cap_error and answer 0 or null.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <memory>
#include <vector>

namespace display {

// ymin, xmin, ymax, xmax, all inclusive: the vertical coordinate first.
struct QBox {
  std::int32_t ymin, xmin, ymax, xmax;
};
bool boxes_overlap(const QBox& a, const QBox& b);

struct gri_feature_entry {
  std::int32_t recno = 0;
  std::int32_t longest = 0;
  std::int32_t selected = 0;
  std::int32_t size_mode = 0;
  QBox box{};
  std::vector<std::int32_t> commands;  // the packed command block
};

// A feature held by a quadtree list: `owner` for the one InsertFeature made.
// The feature's number and box are kept beside the pointer so that queries
// read them without touching the feature record.
struct FeatureNode {
  std::int32_t owner;
  std::int32_t recno;
  gri_feature_entry* feature;
  QBox box;
};

// Quadtree node. Lists are kept newest last (their head is the back).
struct Quad {
  QBox box{};
  std::int32_t isLeaf = 1;
  std::vector<FeatureNode> straddle;
  std::vector<FeatureNode> leaf;
  std::unique_ptr<std::array<Quad, 4>> children;
};

enum : std::int32_t { equalHeight = 0, leftHigher = 1, rightHigher = 2 };
struct AVLnode {
  std::int32_t balance = equalHeight;
  std::unique_ptr<gri_feature_entry> feature;
  std::unique_ptr<AVLnode> left, right;
};

// The features of a display window in ascending record number (not owned),
// each number once.
class featureTree {
 public:
  using value_type = std::pair<std::int32_t, gri_feature_entry*>;
  std::vector<value_type>::const_iterator begin() const { return items_.begin(); }
  std::vector<value_type>::const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  // Inserts in order; a number already held is left as it is.
  void insert(gri_feature_entry* feature);
  // Removes the number; its feature, or null when it was not held.
  gri_feature_entry* remove(std::int32_t recno);
  // Collects without order; `finish` then sorts and drops repeats.
  void append(std::int32_t recno, gri_feature_entry* feature) { items_.emplace_back(recno, feature); }
  void append(const value_type* first, const value_type* last) { items_.insert(items_.end(), first, last); }
  void finish();

 private:
  std::vector<value_type> items_;
  std::vector<value_type> scratch_;  // finish's sorting space, kept between queries
};

struct DisplayWindow {
  QBox box{-1, -1, 0, 0};
  featureTree tree;
};

// The quadtree laid out flat for window queries, made again after the tree
// changed: nodes in depth-first order, each with its own features followed
// by those of its descendants, so that a node inside the query box gives
// its whole subtree as one range.
struct QuadMirror {
  struct Node {
    QBox box;
    std::int32_t begin, own_end, end;  // own features [begin, own_end), subtree [begin, end)
    std::int32_t child[4];             // -1 for a leaf
  };
  bool current = false;
  std::vector<Node> nodes;
  std::vector<featureTree::value_type> items;
  std::vector<QBox> boxes;  // beside items
};

struct DisplayList {
  Quad root;
  QuadMirror mirror;
  std::unique_ptr<AVLnode> index;
  std::int32_t maxDisplayWindows = 0;
  std::vector<DisplayWindow> window;
};

void cap_error(const char* text);

std::unique_ptr<DisplayList> CreateDisplayList(const QBox* area, int max_windows);
int InsertFeature(DisplayList* list, std::unique_ptr<gri_feature_entry>& feature);
int DeleteFeature(DisplayList* list, std::int32_t recno);
int ChangeRecno(DisplayList* list, std::int32_t old_recno, std::int32_t new_recno);
int SelectFeature(DisplayList* list, std::int32_t recno);
int SetAllSelections(DisplayList* list, std::int32_t value);
int WindowQuery(DisplayList* list, int display_window, const QBox* box);
std::unique_ptr<featureTree> CreateSingleFeatureTree(DisplayList* list, std::int32_t recno);
int FreeDisplayList(std::unique_ptr<DisplayList>& list);
int FeatureTreeInsert(featureTree* tree, gri_feature_entry* feature);
gri_feature_entry* FeatureTreeDelete(featureTree* tree, std::int32_t recno);

// Quadtree and AVL internals, exposed for the invariant checks of tests.
gri_feature_entry* QFind(const Quad* node, std::int32_t recno);
int QSetAllSelections(Quad* node, std::int32_t value);
gri_feature_entry* AVLfind(const AVLnode* root, std::int32_t recno);
// 1 when the AVL index is ordered, its balance codes match the heights and
// no node leans by more than one.
int AVLcheck(const AVLnode* root);
// Clears the module's error flag and answers what it was.
int QTakeError();

}  // namespace display

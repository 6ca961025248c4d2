// Display lists: region quadtree, AVL index by record number and the
// cached feature sets of the display windows.
#include "display/lists/display_list.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "vkbase/messages.h"

namespace display {
namespace {

// Stores features under their record number and finds those that overlap a window's box. The AVL
// index owns the features; the quadtree, its flat mirror and the window sets hold plain pointers
// into it, so a feature must leave those before it is freed. Edits change the tree and the cached
// window sets and mark the mirror stale, and the next WindowQuery for a new box rebuilds it. The
// flag below is shared by the quadtree code: quad_error sets it, and the list operations read and
// clear it through QTakeError when they finish.
int error_flag = 0;

// Unlike cap_error alone, this also makes the running operation fail, since the flag stays set
// until QTakeError.
void quad_error(const char* text) {
  cap_error(text);
  error_flag = 1;
}

// Borders count as inside, so a box is inside itself.
bool inside(const QBox& inner, const QBox& outer) {
  return inner.ymin >= outer.ymin && inner.xmin >= outer.xmin && inner.ymax <= outer.ymax &&
         inner.xmax <= outer.xmax;
}

bool same_box(const QBox& a, const QBox& b) {
  return a.ymin == b.ymin && a.xmin == b.xmin && a.ymax == b.ymax && a.xmax == b.xmax;
}

void QInit(Quad& node, const QBox& box) {
  node.box = box;
  node.isLeaf = 1;
  node.straddle.clear();
  node.leaf.clear();
  node.children.reset();
}

// Unlinks the list nodes that carry the number (never the feature), so no
// node is left pointing at a feature that is freed.
void QUnlinkFeature(std::vector<FeatureNode>& list, std::int32_t recno) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [recno](const FeatureNode& n) { return n.recno == recno; }),
             list.end());
}

// Declared ahead because Branch puts features back through QInsert, which in turn calls Branch.
int QInsert(Quad& node, FeatureNode fn, bool unspread);

// Answers 1 when the leaf can take the box without a split: it is empty, or everything in it
// overlaps the box. Splitting features that share ground would gain little, as they would meet
// again in the children.
int DoNotBranch(const QBox& box, const Quad& leaf) {
  if (!leaf.isLeaf) {
    quad_error("DoNotBranch: Quad should be a leaf node");
    return 0;
  }
  // A box one row or column thick cannot be halved: with ymin and ymax both 5 the lower half would
  // run from 6 to 5. This also ends the splitting.
  if (leaf.box.ymin == leaf.box.ymax || leaf.box.xmin == leaf.box.xmax) return 1;
  for (const FeatureNode& n : leaf.leaf)
    if (!boxes_overlap(n.box, box)) return 0;
  return 1;
}

// Turns a full leaf into four quarters and hands its entries down. The node must be a leaf, as
// existing children would be replaced.
int Branch(Quad& node) {
  if (!node.isLeaf) {
    quad_error("Branch: attempt to branch non-leaf node");
    return 0;
  }
  const QBox& b = node.box;
  // Boxes include both ends, so 0 to 99 splits into 0 to 49 and 50 to 99 without gap or overlap.
  // The division rounds towards zero, which is why CreateDisplayList refuses negative areas.
  const std::int32_t my = (b.ymin + b.ymax) / 2, mx = (b.xmin + b.xmax) / 2;
  node.children.reset(new (std::nothrow) std::array<Quad, 4>);
  if (!node.children) {
    quad_error("Branch: Failed to allocate node");
    return 0;
  }
  // Must change before the entries go back, or QInsert would treat this node as a leaf again.
  node.isLeaf = 0;
  std::array<Quad, 4>& c = *node.children;
  QInit(c[0], QBox{b.ymin, b.xmin, my, mx});
  QInit(c[1], QBox{b.ymin, mx + 1, my, b.xmax});
  QInit(c[2], QBox{my + 1, b.xmin, b.ymax, mx});
  QInit(c[3], QBox{my + 1, mx + 1, b.ymax, b.xmax});
  std::vector<FeatureNode> old;
  old.swap(node.leaf);
  for (auto it = old.rbegin(); it != old.rend(); ++it)
    if (!QInsert(node, *it, true)) {
      quad_error("Branch: Re-insertion failed");
      return 0;
    }
  std::vector<FeatureNode> stay;
  // Features spread from higher up move down when they lie wholly on one quarter's side of both
  // middles. With middles at 49, one with ymax 40 and xmin 60 goes to quarter 1; one that crosses
  // a middle stays here.
  for (const FeatureNode& n : node.straddle) {
    const QBox& f = n.box;
    int to = -1;
    if (f.ymax <= my && f.xmax <= mx) to = 0;
    else if (f.xmin >= mx + 1 && f.ymax <= my) to = 1;
    else if (f.ymin >= my + 1 && f.xmax <= mx) to = 2;
    else if (f.ymin >= my + 1 && f.xmin >= mx + 1) to = 3;
    if (to >= 0)
      c[static_cast<size_t>(to)].straddle.push_back(n);
    else
      stay.push_back(n);
  }
  node.straddle.swap(stay);
  return 1;
}

// unspread is true as long as the feature has fallen into a single child at each level. It then
// ends in a leaf list, splitting leaves on the way; after it spreads over several children, its
// copies go to straddle lists and split nothing. A box outside the node gives 0 without raising
// the error flag.
int QInsert(Quad& node, FeatureNode fn, bool unspread) {
  const QBox& f = fn.box;
  if (!boxes_overlap(f, node.box)) return 0;
  if (node.isLeaf) {
    if (!unspread) {
      node.straddle.push_back(fn);
      return 1;
    }
    if (DoNotBranch(f, node)) {
      node.leaf.push_back(fn);
      return 1;
    }
    // After a split the call goes on below as for any branched node, so the new feature finds its
    // place among the children.
    if (error_flag || !Branch(node)) return 0;
  }
  std::array<Quad, 4>& c = *node.children;
  int overlapping = 0;
  for (const Quad& q : c) overlapping += boxes_overlap(f, q.box) ? 1 : 0;
  if (overlapping > 1) {
    // A copy that would spread a second time stops here, which keeps the number of copies small.
    if (!unspread) {
      node.straddle.push_back(fn);
      return 1;
    }
    unspread = false;
  }
  bool accepted = false;
  for (Quad& q : c) {
    if (!boxes_overlap(f, q.box)) continue;
    // The first child that accepts gets the node with its owner mark, later ones a copy marked 0,
    // so a feature has one owner among its copies. try_collapse relies on that.
    const FeatureNode give = accepted ? FeatureNode{0, fn.recno, fn.feature, fn.box} : fn;
    if (QInsert(q, give, unspread)) accepted = true;
    if (error_flag) return 0;
  }
  return accepted ? 1 : 0;
}

// Writes the tree in preorder, so a node's own entries fill begin to own_end and its whole subtree
// begin to end. A node with 2 own entries and children holding 3, 0, 1 and 0, written from index
// 0, gets own_end 2 and end 6.
std::int32_t mirror_node(QuadMirror& m, const Quad& node) {
  const auto at = static_cast<std::int32_t>(m.nodes.size());
  m.nodes.push_back(QuadMirror::Node{node.box, 0, 0, 0, {-1, -1, -1, -1}});
  const auto begin = static_cast<std::int32_t>(m.items.size());
  auto own = [&](const std::vector<FeatureNode>& list) {
    for (const FeatureNode& n : list) {
      m.items.emplace_back(n.recno, n.feature);
      m.boxes.push_back(n.box);
    }
  };
  own(node.straddle);
  if (node.isLeaf) own(node.leaf);
  const auto own_end = static_cast<std::int32_t>(m.items.size());
  std::int32_t child[4] = {-1, -1, -1, -1};
  if (!node.isLeaf)
    for (int i = 0; i < 4; ++i) child[i] = mirror_node(m, (*node.children)[static_cast<size_t>(i)]);
  // Looked up by index only after the recursion, because the children's push_back can move the
  // array and would leave an earlier reference dangling.
  QuadMirror::Node& n = m.nodes[static_cast<size_t>(at)];
  n.begin = begin;
  n.own_end = own_end;
  n.end = static_cast<std::int32_t>(m.items.size());
  std::copy(child, child + 4, n.child);
  return at;
}

// Rebuilding is put off until a query needs it, so a run of inserts costs one rebuild.
void mirror_update(DisplayList& list) {
  QuadMirror& m = list.mirror;
  if (m.current) return;
  m.nodes.clear();
  m.items.clear();
  m.boxes.clear();
  mirror_node(m, list.root);
  m.current = true;
}

// Features of the nodes overlapping the query box: those of a node inside it
// all overlap it, the others are tested one by one.
void QWindow(const QuadMirror& m, std::int32_t at, const QBox& query, featureTree& tree) {
  const QuadMirror::Node& n = m.nodes[static_cast<size_t>(at)];
  if (!boxes_overlap(n.box, query)) return;
  const featureTree::value_type* items = m.items.data();
  if (inside(n.box, query)) {
    // One range covers the node and everything under it. A feature spread over several children is
    // appended more than once; finish drops the repeats.
    tree.append(items + n.begin, items + n.end);
    return;
  }
  for (std::int32_t i = n.begin; i < n.own_end; ++i)
    if (boxes_overlap(m.boxes[static_cast<size_t>(i)], query)) tree.append(items[i].first, items[i].second);
  // Children are set all four or not at all, so the first one tells whether this is a leaf.
  if (n.child[0] < 0) return;
  for (std::int32_t c : n.child) QWindow(m, c, query, tree);
}

// Turns a branched node whose children are leaves back into a leaf when at
// most one child holds a leaf list and everything it would hold overlaps.
void try_collapse(Quad& node) {
  std::array<Quad, 4>& c = *node.children;
  int full = -1;
  for (int i = 0; i < 4; ++i) {
    if (!c[static_cast<size_t>(i)].isLeaf) return;
    if (!c[static_cast<size_t>(i)].leaf.empty()) {
      // Two children with leaf lists keep the node branched.
      if (full >= 0) return;
      full = i;
    }
  }
  // Shrinks to the ground shared by all features that would enter the leaf. Boxes share a common
  // area exactly when each pair overlaps, so a box left over proves the leaf rule. For x ranges 0
  // to 10, 5 to 20 and 8 to 30 it ends at 8 to 10.
  QBox trial = node.box;
  auto narrow = [&](const QBox& f) {
    trial = QBox{std::max(trial.ymin, f.ymin), std::max(trial.xmin, f.xmin),
                 std::min(trial.ymax, f.ymax), std::min(trial.xmax, f.xmax)};
  };
  if (full >= 0)
    for (const FeatureNode& n : c[static_cast<size_t>(full)].leaf) narrow(n.box);
  for (const Quad& q : c)
    for (const FeatureNode& n : q.straddle)
      if (inside(n.box, node.box)) narrow(n.box);
  if (trial.ymax < trial.ymin || trial.xmax < trial.xmin) return;
  std::vector<FeatureNode> leaf;
  if (full >= 0) leaf = std::move(c[static_cast<size_t>(full)].leaf);
  for (const Quad& q : c)
    for (const FeatureNode& n : q.straddle) {
      // A feature inside this node has all its copies below it, so taking just the owner puts it
      // in the leaf once.
      if (inside(n.box, node.box)) {
        if (n.owner) leaf.push_back(n);
        continue;
      }
      // A feature spread over several children comes up once, as owner
      // when one of its copies was the owner.
      auto same = std::find_if(node.straddle.begin(), node.straddle.end(),
                               [&](const FeatureNode& s) { return s.feature == n.feature; });
      if (same == node.straddle.end())
        node.straddle.push_back(n);
      else if (n.owner)
        same->owner = 1;
    }
  // The children may go only now, since their lists were read up to this point.
  node.children.reset();
  node.leaf = std::move(leaf);
  node.isLeaf = 1;
}

// Needs the box the feature was inserted with, because only nodes that overlap it are visited.
// Collapsing after the children were handled lets emptied levels fold from the bottom up.
void QDelete(Quad& node, std::int32_t recno, const QBox& box) {
  if (!boxes_overlap(node.box, box)) return;
  QUnlinkFeature(node.straddle, recno);
  if (node.isLeaf) {
    QUnlinkFeature(node.leaf, recno);
    return;
  }
  for (Quad& q : *node.children)
    if (boxes_overlap(q.box, box)) QDelete(q, recno, box);
  try_collapse(node);
}

// Gives the quadtree's nodes of a feature its new number.
void QRenumber(Quad& node, const gri_feature_entry* f) {
  if (!boxes_overlap(node.box, f->box)) return;
  auto renumber = [f](std::vector<FeatureNode>& list) {
    for (FeatureNode& n : list)
      if (n.feature == f) n.recno = f->recno;
  };
  renumber(node.straddle);
  if (node.isLeaf) {
    renumber(node.leaf);
    return;
  }
  for (Quad& q : *node.children) QRenumber(q, f);
}

// ---- AVL index --------------------------------------------------------------------

std::int32_t key(const AVLnode& n) { return n.feature->recno; }

// Lifts the pivot's child on the heavy side (1 left, 2 right); answers
// whether the subtree got lower.
int Rotate(std::unique_ptr<AVLnode>& link, std::int32_t heavy) {
  const std::int32_t light = heavy == leftHigher ? rightHigher : leftHigher;
  auto side = [](AVLnode& n, std::int32_t s) -> std::unique_ptr<AVLnode>& {
    return s == leftHigher ? n.left : n.right;
  };
  std::unique_ptr<AVLnode> pivot = std::move(link);
  std::unique_ptr<AVLnode> child = std::move(side(*pivot, heavy));
  if (child->balance != light) {
    // A child in balance occurs only after a removal. The rotation then leaves the height as it
    // was, so 0 tells the caller to stop rebalancing further up.
    const bool lower = child->balance == heavy;
    side(*pivot, heavy) = std::move(side(*child, light));
    pivot->balance = lower ? equalHeight : heavy;
    child->balance = lower ? equalHeight : light;
    side(*child, light) = std::move(pivot);
    link = std::move(child);
    return lower ? 1 : 0;
  }
  // The child leans inward, as after inserting 1, 3, 2, so its inner child 2 rises over both.
  std::unique_ptr<AVLnode> inner = std::move(side(*child, light));
  side(*child, light) = std::move(side(*inner, heavy));
  side(*pivot, heavy) = std::move(side(*inner, light));
  // The inner node's subtrees are shared out: when it leaned heavy, the pivot receives the shorter
  // one and leans light.
  pivot->balance = inner->balance == heavy ? light : equalHeight;
  child->balance = inner->balance == light ? heavy : equalHeight;
  inner->balance = equalHeight;
  side(*inner, heavy) = std::move(child);
  side(*inner, light) = std::move(pivot);
  link = std::move(inner);
  return 1;
}

// Inserts; `grew` tells whether the subtree got higher. 0 for a number in use.
int avl_insert(std::unique_ptr<AVLnode>& link, std::unique_ptr<gri_feature_entry>& f, bool& grew) {
  if (!link) {
    link.reset(new (std::nothrow) AVLnode);
    if (!link) {
      cap_error("AVLinsert: Memory allocation failed");
      return 0;
    }
    link->feature = std::move(f);
    grew = true;
    return 1;
  }
  AVLnode& n = *link;
  if (f->recno == key(n)) {
    cap_error("AVLinsert: Already in tree");
    return 0;
  }
  const bool left = f->recno < key(n);
  if (!avl_insert(left ? n.left : n.right, f, grew)) return 0;
  if (!grew) return 1;
  const std::int32_t to = left ? leftHigher : rightHigher;
  // A balanced node starts to lean and passes the growth up; one that leaned the other way evens
  // out; one that already leaned this way is rotated back to its former height. In the last two
  // cases nothing above changes.
  if (n.balance == equalHeight) {
    n.balance = to;
  } else if (n.balance != to) {
    n.balance = equalHeight;
    grew = false;
  } else {
    Rotate(link, to);
    grew = false;
  }
  return 1;
}

// After the `shrunk` side of a node got lower: whether the node's subtree did.
bool rebalance_after_shrink(std::unique_ptr<AVLnode>& link, std::int32_t shrunk) {
  const std::int32_t other = shrunk == leftHigher ? rightHigher : leftHigher;
  AVLnode& n = *link;
  if (n.balance == equalHeight) {
    n.balance = other;
    return false;
  }
  if (n.balance == shrunk) {
    n.balance = equalHeight;
    return true;
  }
  return Rotate(link, other) == 1;
}

// Unlinks the smallest node of a subtree that must not be empty; its right child takes its place,
// and heights are repaired on the way back.
std::unique_ptr<AVLnode> take_leftmost(std::unique_ptr<AVLnode>& link, bool& shrunk) {
  if (link->left) {
    std::unique_ptr<AVLnode> m = take_leftmost(link->left, shrunk);
    if (shrunk) shrunk = rebalance_after_shrink(link, leftHigher);
    return m;
  }
  std::unique_ptr<AVLnode> m = std::move(link);
  link = std::move(m->right);
  shrunk = true;
  return m;
}

// A node with two children is replaced by the smallest one on its right, which keeps the order of
// numbers. The feature must have been moved out before, as the node is destroyed.
void AVLremoveNode(std::unique_ptr<AVLnode>& link, bool& shrunk) {
  AVLnode& n = *link;
  if (!n.left || !n.right) {
    std::unique_ptr<AVLnode> child = std::move(n.left ? n.left : n.right);
    link = std::move(child);
    shrunk = true;
    return;
  }
  bool right_shrunk = false;
  std::unique_ptr<AVLnode> m = take_leftmost(n.right, right_shrunk);
  m->left = std::move(n.left);
  m->right = std::move(n.right);
  // The successor takes over the old place and balance; the right side's loss of height is settled
  // after it is linked in.
  m->balance = n.balance;
  link = std::move(m);
  shrunk = right_shrunk ? rebalance_after_shrink(link, rightHigher) : false;
}

std::unique_ptr<gri_feature_entry> AVLremove(std::unique_ptr<AVLnode>& link, std::int32_t recno,
                                             bool& shrunk) {
  if (!link) return nullptr;
  if (recno == key(*link)) {
    std::unique_ptr<gri_feature_entry> f = std::move(link->feature);
    AVLremoveNode(link, shrunk);
    return f;
  }
  const bool left = recno < key(*link);
  std::unique_ptr<gri_feature_entry> f = AVLremove(left ? link->left : link->right, recno, shrunk);
  // Repairs only on the way up and only while the height is still dropping; a number not found
  // leaves the tree untouched.
  if (f && shrunk) shrunk = rebalance_after_shrink(link, left ? leftHigher : rightHigher);
  return f;
}

int AVLinsert(std::unique_ptr<AVLnode>& root, std::unique_ptr<gri_feature_entry>& f) {
  bool grew = false;
  return avl_insert(root, f, grew);
}

std::unique_ptr<gri_feature_entry> AVLdelete(std::unique_ptr<AVLnode>& root, std::int32_t recno) {
  bool shrunk = false;
  std::unique_ptr<gri_feature_entry> f = AVLremove(root, recno, shrunk);
  if (!f) cap_error("AVLdelete: Not in tree");
  return f;
}

void AVLsetAll(AVLnode* n, std::int32_t value) {
  if (!n) return;
  AVLsetAll(n->left.get(), value);
  AVLsetAll(n->right.get(), value);
  n->feature->selected = value;
}

// Height of a checked subtree, -1 when it breaks a rule.
int checked_height(const AVLnode* n, long long low, long long high) {
  if (!n) return 0;
  const std::int32_t k = n->feature->recno;
  if (k <= low || k >= high) return -1;
  const int l = checked_height(n->left.get(), low, k), r = checked_height(n->right.get(), k, high);
  if (l < 0 || r < 0) return -1;
  const std::int32_t want = l == r ? equalHeight : l > r ? leftHigher : rightHigher;
  if (std::abs(l - r) > 1 || n->balance != want) return -1;
  return std::max(l, r) + 1;
}

bool window_array_ok(const DisplayList* list, const char* operation) {
  if (!list) {
    cap_error((std::string(operation) + ": NULL display list").c_str());
    return false;
  }
  if (list->window.empty()) {
    cap_error((std::string(operation) + ": NULL displayList->window array").c_str());
    return false;
  }
  return true;
}

}  // namespace

void cap_error(const char* text) { nonftlC(text, static_cast<int>(std::strlen(text))); }

bool boxes_overlap(const QBox& a, const QBox& b) {
  // Shared borders count as overlap: 0 to 10 meets 10 to 20.
  return a.ymax >= b.ymin && b.ymax >= a.ymin && a.xmax >= b.xmin && b.xmax >= a.xmin;
}

// Reading also clears the flag, so one failure is not reported again by the next operation.
int QTakeError() {
  const int e = error_flag;
  error_flag = 0;
  return e;
}

std::unique_ptr<DisplayList> CreateDisplayList(const QBox* area, int max_windows) {
  std::unique_ptr<DisplayList> list(new (std::nothrow) DisplayList);
  if (!list) {
    cap_error("CreateDisplayList: Failed to allocate display list");
    return nullptr;
  }
  if (max_windows < 1) {
    cap_error("CreateDisplayList: maxDisplayWindows is less than 1");
    return nullptr;
  }
  if (!area) {
    quad_error("QInit: rect argument is NULL pointer");
    // Clears the flag that quad_error has just set, since the function returns without its final
    // check.
    QTakeError();
    return nullptr;
  }
  // The bisection needs a box that is not inverted and starts at 0 or above.
  if (area->ymin < 0 || area->xmin < 0 || area->ymax < area->ymin || area->xmax < area->xmin) {
    cap_error("CreateDisplayList: area box is negative or inverted");
    return nullptr;
  }
  list->maxDisplayWindows = max_windows;
  list->window.resize(static_cast<size_t>(max_windows));
  QInit(list->root, *area);
  return QTakeError() ? nullptr : std::move(list);
}

// On success the list owns the feature and the caller's pointer is empty. A number already in use
// leaves the feature with the caller.
int InsertFeature(DisplayList* list, std::unique_ptr<gri_feature_entry>& feature) {
  if (!window_array_ok(list, "InsertFeature")) return 0;
  if (!feature) {
    cap_error("InsertFeature: NULL feature");
    return 0;
  }
  // The plain pointer is taken first because AVLinsert empties the owning one.
  gri_feature_entry* f = feature.get();
  f->selected = 1;
  if (!AVLinsert(list->index, feature)) return 0;
  list->mirror.current = false;
  // A feature outside the list's area gives 0 here without an error: it is indexed and counts as
  // inserted, but enters neither the tree nor a window set.
  if (QInsert(list->root, FeatureNode{1, f->recno, f, f->box}, true)) {
    // Updates the cached sets in place, so a window whose box is unchanged needs no new query.
    for (DisplayWindow& w : list->window)
      if (boxes_overlap(w.box, f->box) && !FeatureTreeInsert(&w.tree, f)) {
        cap_error("InsertFeature:  FeatureTreeInsert failed");
        return 0;
      }
  }
  return QTakeError() ? 0 : 1;
}

int DeleteFeature(DisplayList* list, std::int32_t recno) {
  if (!window_array_ok(list, "DeleteFeature")) return 0;
  if (recno < 0) {
    cap_error("DeleteFeature: negative recno");
    return 0;
  }
  // The window sets let go first, then the index hands over ownership and the tree drops its
  // copies. The feature is freed only when f goes out of scope at the end.
  for (DisplayWindow& w : list->window) FeatureTreeDelete(&w.tree, recno);
  std::unique_ptr<gri_feature_entry> f = AVLdelete(list->index, recno);
  if (f) {
    list->mirror.current = false;
    QDelete(list->root, recno, f->box);
  }
  // An unknown number is reported by AVLdelete but does not set the flag, so the answer is still
  // 1.
  return QTakeError() ? 0 : 1;
}

int ChangeRecno(DisplayList* list, std::int32_t old_recno, std::int32_t new_recno) {
  if (!list) {
    cap_error("ChangeRecno: NULL display list");
    return 0;
  }
  if (old_recno < 0) {
    cap_error("ChangeRecno: negative recno");
    return 0;
  }
  if (!AVLfind(list->index.get(), old_recno)) {
    cap_error("AVLdelete: Not in tree");
    return 1;
  }
  // A number in use would orphan the record: the feature keeps its number.
  if (new_recno != old_recno && AVLfind(list->index.get(), new_recno)) {
    cap_error("AVLinsert: Already in tree");
    return 0;
  }
  // The feature leaves the index and the window sets under its old number, since both are sorted
  // by number, and returns to them under the new one. The quadtree is not ordered by number, so
  // its nodes are just relabelled.
  std::unique_ptr<gri_feature_entry> f = AVLdelete(list->index, old_recno);
  for (DisplayWindow& w : list->window) FeatureTreeDelete(&w.tree, old_recno);
  f->recno = new_recno;
  QRenumber(list->root, f.get());
  list->mirror.current = false;
  for (DisplayWindow& w : list->window)
    if (boxes_overlap(w.box, f->box) && !FeatureTreeInsert(&w.tree, f.get())) return 0;
  return AVLinsert(list->index, f);
}

int SelectFeature(DisplayList* list, std::int32_t recno) {
  if (!list) {
    cap_error("SelectFeature: NULL display list");
    return 0;
  }
  if (recno < 0) {
    cap_error("SelectFeature: negative recno");
    return 0;
  }
  // An unknown number changes nothing and still answers 1.
  if (gri_feature_entry* f = AVLfind(list->index.get(), recno)) f->selected = 1;
  return QTakeError() ? 0 : 1;
}

int SetAllSelections(DisplayList* list, std::int32_t value) {
  if (!list) {
    cap_error("SetAllSelections: NULL display list");
    return 0;
  }
  AVLsetAll(list->index.get(), value);
  return 1;
}

// Window numbers start at 1. The result stays in the window's tree and is reused until another box
// is asked for.
int WindowQuery(DisplayList* list, int display_window, const QBox* box) {
  if (!window_array_ok(list, "WindowQuery")) return 0;
  if (display_window < 1 || display_window > list->maxDisplayWindows) {
    cap_error("WindowQuery: displayWindow out of bounds");
    return 0;
  }
  if (!box) {
    quad_error("QWindow: windowRect argument is NULL pointer");
    QTakeError();
    return 0;
  }
  DisplayWindow& w = list->window[static_cast<size_t>(display_window - 1)];
  // The cached set is still right because inserts, deletions and renumbering keep it up to date.
  if (same_box(w.box, *box)) return 1;
  w.tree.clear();
  w.box = *box;
  try {
    mirror_update(*list);
    QWindow(list->mirror, 0, *box, w.tree);
    // Needed before the set is used: entries were appended in tree order with repeats, while
    // insert and remove search by halves.
    w.tree.finish();
  } catch (const std::bad_alloc&) {
    cap_error("FeatureTreeInsert: memory allocation failed");
    w.tree.clear();
    error_flag = 1;
  }
  return QTakeError() ? 0 : 1;
}

// The set points at a feature the list still owns, so it must not be used after that feature is
// deleted. An unknown number gives null without a message.
std::unique_ptr<featureTree> CreateSingleFeatureTree(DisplayList* list, std::int32_t recno) {
  if (!list) {
    cap_error("CreateSingleFeatureTree: NULL display list");
    return nullptr;
  }
  gri_feature_entry* f = AVLfind(list->index.get(), recno);
  if (!f) return nullptr;
  std::unique_ptr<featureTree> tree(new (std::nothrow) featureTree);
  if (!tree || !FeatureTreeInsert(tree.get(), f)) return nullptr;
  return tree;
}

int FreeDisplayList(std::unique_ptr<DisplayList>& list) {
  if (!window_array_ok(list.get(), "FreeDisplayList")) return 0;
  // Frees the features too, since the index inside the list owns them.
  list.reset();
  return QTakeError() ? 0 : 1;
}

// Answers 1 also when the number is already in the set, which then keeps its present entry.
int FeatureTreeInsert(featureTree* tree, gri_feature_entry* feature) {
  if (!feature) {
    cap_error("FeatureTreeInsert: feature argument is NULL pointer");
    return 0;
  }
  try {
    tree->insert(feature);
  } catch (const std::bad_alloc&) {
    cap_error("FeatureTreeInsert: memory allocation failed");
    return 0;
  }
  return 1;
}

gri_feature_entry* FeatureTreeDelete(featureTree* tree, std::int32_t recno) {
  return tree->remove(recno);
}

namespace {
bool by_number(const featureTree::value_type& a, std::int32_t recno) { return a.first < recno; }
}  // namespace

// Finds the first entry not below the number and puts the new one before it, so the order holds.
void featureTree::insert(gri_feature_entry* feature) {
  auto it = std::lower_bound(items_.begin(), items_.end(), feature->recno, by_number);
  if (it == items_.end() || it->first != feature->recno) items_.emplace(it, feature->recno, feature);
}

gri_feature_entry* featureTree::remove(std::int32_t recno) {
  auto it = std::lower_bound(items_.begin(), items_.end(), recno, by_number);
  if (it == items_.end() || it->first != recno) return nullptr;
  gri_feature_entry* f = it->second;
  items_.erase(it);
  return f;
}

// Sorts by number with a byte-wise radix sort (stable, so equal numbers keep
// their order), skipping the bytes every number shares; short sets by
// comparison.
void featureTree::finish() {
  const std::size_t n = items_.size();
  if (n < 64) {
    std::sort(items_.begin(), items_.end(),
              [](const value_type& a, const value_type& b) { return a.first < b.first; });
  } else {
    // Flipping the sign bit makes unsigned order match signed order: -1 becomes 7FFFFFFF and 0
    // becomes 80000000.
    auto ukey = [](const value_type& v) { return static_cast<std::uint32_t>(v.first) ^ 0x80000000u; };
    std::uint32_t counts[4][256] = {};
    for (const value_type& v : items_) {
      const std::uint32_t k = ukey(v);
      // All four tables can be filled in one pass, since sorting by one byte moves entries but
      // does not change the counts of another.
      for (int b = 0; b < 4; ++b) ++counts[b][(k >> (8 * b)) & 0xFF];
    }
    scratch_.resize(n);
    std::vector<value_type>* from = &items_;
    std::vector<value_type>* to = &scratch_;
    for (int b = 0; b < 4; ++b) {
      std::uint32_t* c = counts[b];
      // One value holding all n entries means this pass would change nothing. Numbers 0 to 255
      // differ in the lowest byte alone and need a single pass.
      if (c[(ukey((*from)[0]) >> (8 * b)) & 0xFF] == n) continue;
      std::uint32_t at = 0;
      // Turns counts into start positions: 3, 0, 2 become 0, 3, 3.
      for (int i = 0; i < 256; ++i) {
        const std::uint32_t k = c[i];
        c[i] = at;
        at += k;
      }
      for (const value_type& v : *from) (*to)[c[(ukey(v) >> (8 * b)) & 0xFF]++] = v;
      std::swap(from, to);
    }
    // After an odd number of passes the result lies in the scratch array.
    if (from != &items_) items_.swap(scratch_);
  }
  // Equal numbers are neighbours by now, so this removes the repeats of spread features.
  items_.erase(std::unique(items_.begin(), items_.end(),
                           [](const value_type& a, const value_type& b) { return a.first == b.first; }),
               items_.end());
}

// Searches node by node, as numbers give no direction in a tree ordered by place; AVLfind is the
// fast way.
gri_feature_entry* QFind(const Quad* node, std::int32_t recno) {
  if (!node) {
    quad_error("QFind: quad argument is NULL pointer");
    return nullptr;
  }
  for (auto it = node->straddle.rbegin(); it != node->straddle.rend(); ++it)
    if (it->recno == recno) return it->feature;
  if (node->isLeaf) {
    for (auto it = node->leaf.rbegin(); it != node->leaf.rend(); ++it)
      if (it->recno == recno) return it->feature;
    return nullptr;
  }
  for (const Quad& q : *node->children)
    if (gri_feature_entry* f = QFind(&q, recno)) return f;
  return nullptr;
}

// Accepts only 0 and 1, unlike SetAllSelections, and reaches just the features held in the tree.
// Setting the copies of a spread feature again does no harm.
int QSetAllSelections(Quad* node, std::int32_t value) {
  if (!node) {
    quad_error("QSetAllSelections: quad argument is NULL pointer");
    return 0;
  }
  if (value != 0 && value != 1) return 0;
  for (FeatureNode& n : node->straddle) n.feature->selected = value;
  if (node->isLeaf)
    for (FeatureNode& n : node->leaf) n.feature->selected = value;
  else
    for (Quad& q : *node->children) QSetAllSelections(&q, value);
  return 1;
}

gri_feature_entry* AVLfind(const AVLnode* n, std::int32_t recno) {
  while (n) {
    if (recno == n->feature->recno) return n->feature.get();
    n = recno < n->feature->recno ? n->left.get() : n->right.get();
  }
  return nullptr;
}

int AVLcheck(const AVLnode* root) {
  // The limits lie one beyond the 32-bit range so that the extreme numbers pass the strict test.
  // An empty tree has height 0 and counts as correct.
  return checked_height(root, static_cast<long long>(INT32_MIN) - 1, static_cast<long long>(INT32_MAX) + 1) >= 0
             ? 1
             : 0;
}

}  // namespace display

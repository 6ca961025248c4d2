// Script driver of the layer manager: reads one operation a line from a
// file (or standard input), prints each operation's result code, and the
// listing lines the operations write.
//
//   define NAME TYPE SOURCE CLASS
//   query NAME TEXT...               (the rest of the line)
//   search NAME METHOD DIST KIND X Y ...   KIND point|line|polygon|box
//   search NAME METHOD DIST feature OTHER FID
//   filter ...                       as search; a METHOD of -N means
//                                    method N with the sense inverted
//   list | describe NAME | delete NAME
//   save FILE | restore FILE | listfile FILE
//
// Lines starting with '#' and blank lines are skipped. An unknown operation
// or a malformed line stops the run with a message and exit status 2.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "layers/layer_table.h"
#include "layers/save_file.h"
#include "vkbase/messages.h"

namespace {

int shape_kind(const std::string& k) {
  if (k == "point") return 1;
  if (k == "line") return 2;
  if (k == "polygon") return 3;
  if (k == "box") return 4;
  return 0;
}

[[noreturn]] void fail(int line_no, const std::string& why) {
  std::cerr << "layerscript: line " << line_no << ": " << why << "\n";
  std::exit(2);
}

int selection(bool filter, std::istringstream& in, int line_no) {
  std::string name, kind;
  int method = 0;
  double dist = 0;
  if (!(in >> name >> method >> dist >> kind)) fail(line_no, "expected NAME METHOD DIST KIND ...");
  int sense = 1;
  if (filter && method < 0) {
    method = -method;
    sense = 0;
  }
  if (kind == "feature") {
    std::string other;
    int fid = 0;
    if (!(in >> other >> fid)) fail(line_no, "expected feature OTHER FID");
    return filter ? lyr_set_filter_feature(name.c_str(), method, dist, other.c_str(), fid, sense)
                  : lyr_set_search_feature(name.c_str(), method, dist, other.c_str(), fid);
  }
  int type = shape_kind(kind);
  if (type == 0) fail(line_no, "unknown shape kind '" + kind + "'");
  std::vector<double> xy;
  std::string word;
  while (in >> word) {
    try {
      xy.push_back(std::stod(word));
    } catch (...) {
      fail(line_no, "bad coordinate '" + word + "'");
    }
  }
  if (xy.size() % 2) fail(line_no, "coordinates come in pairs");
  shape_ptr s = shape_make(type, static_cast<int>(xy.size() / 2), xy.data());
  if (!s) fail(line_no, "no shape of that kind from those points");
  s->label[0] = (s->box[0] + s->box[2]) / 2;
  s->label[1] = (s->box[1] + s->box[3]) / 2;
  return filter ? lyr_set_filter_shape(name.c_str(), method, dist, std::move(s), sense)
                : lyr_set_search_shape(name.c_str(), method, dist, std::move(s));
}

}  // namespace

int main(int argc, char** argv) {
  std::ifstream file;
  if (argc > 1) {
    file.open(argv[1]);
    if (!file) {
      std::cerr << "layerscript: cannot open " << argv[1] << "\n";
      return 2;
    }
  }
  std::istream& in = argc > 1 ? file : std::cin;
  mes_set_sink([](int, const std::string& l) { std::cout << l << "\n"; });
  lyr_init();
  std::string text;
  int line_no = 0;
  while (std::getline(in, text)) {
    ++line_no;
    std::istringstream words(text);
    std::string op;
    if (!(words >> op) || op[0] == '#') continue;
    int rc = 0;
    std::string name;
    if (op == "define") {
      std::string source, cls;
      int type = 0;
      if (!(words >> name >> type >> source >> cls)) fail(line_no, "expected define NAME TYPE SOURCE CLASS");
      rc = lyr_define(name.c_str(), type, source.c_str(), "", cls.c_str());
    } else if (op == "query") {
      if (!(words >> name)) fail(line_no, "expected query NAME TEXT");
      std::string rest;
      std::getline(words, rest);
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      rc = lyr_set_query(name.c_str(), rest.c_str());
    } else if (op == "search" || op == "filter") {
      rc = selection(op == "filter", words, line_no);
    } else if (op == "list") {
      rc = lyr_list();
    } else if (op == "describe" || op == "delete") {
      if (!(words >> name)) fail(line_no, "expected " + op + " NAME");
      rc = op == "describe" ? lyr_describe(name.c_str()) : lyr_delete(name.c_str());
    } else if (op == "save" || op == "restore" || op == "listfile") {
      if (!(words >> name)) fail(line_no, "expected " + op + " FILE");
      rc = op == "save" ? lyr_save(name.c_str()) : op == "restore" ? lyr_restore(name.c_str()) : lyr_list_file(name.c_str());
    } else {
      fail(line_no, "unknown operation '" + op + "'");
    }
    std::cout << op << " " << rc << "\n";
  }
  lyr_term();
  return 0;
}

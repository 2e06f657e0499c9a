#!/bin/sh
# The layer check finds each kind of offence in a small tree made for it, one line each,
# and passes a tree that keeps the rules. Usage: check_layers.sh <check-layers>
set -eu
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree"
# shellcheck disable=SC2046
mkdir -p $(grep -v '^#' "$(dirname "$check")/../layers.txt")
printf '#include "core/color.h"\n' >core/board.h
: >core/color.h
printf '#include "widgets/b.h"\n' >core/up.h
printf '#include "widgets/y.h"\n#include <QWidget>\n// QWidget in a comment\n' >widgets/x.cpp
printf '#include "widgets/x.h"\n' >widgets/y.cpp
: >widgets/x.h
: >widgets/y.h
: >widgets/b.h
printf '#pragma once\nclass QAction;\nconst char* name = "QAction";\n' >game/menu.h
printf '#include <QApplication>\n#include "../widgets/x.h"\n#include "x.h"\n#include "dialogs/d.h"\n' >game/m.cpp
printf '#include "widgets/q.h"\n#include "widgets/b.h"\n' >>game/m.cpp
printf '#pragma once\nclass QObject;\n' >widgets/q.h
printf '/* Qt::Key in a comment */\nQt::Key key;\n' >dialogs/d.h
printf '#include "core/board.h"\n#include "utils/nothing.h"\n#include "tests/t.h"\n' >app/main.cpp
printf 'QWidget* w = nullptr;\n// QWidget in a comment\nconst char* s = "QWidget";\n' >utils/u.cpp
printf 'auto* a = qApp;\nqint64 n = qobject_cast<qreal>(a);\nint quint = 0, qrealm = 1;\n' >>utils/u.cpp
printf 'QString* s = nullptr;\n' >logstore/l.cpp
printf '#pragma once\n#include "game/b.h"\n' >game/a.h
printf '#pragma once\n' >game/b.h
printf '#include "game/b.h"\n#include "game/a.h"\n' >game/b.cpp
expected='app/main.cpp:3: "tests/t.h": no layer is called tests
core/up.h:1: "widgets/b.h": core may not include a header of widgets, a layer above it
dialogs/d.h:2: a Qt name in a header outside the widget layer and the sound: Qt::
game/m.cpp:1: a Qt header outside the widget layer and the sound: #include <QApplication>
game/m.cpp:2: "../widgets/x.h": include a header by its folder, as "<folder>/<name>.h"
game/m.cpp:3: "x.h": include a header by its folder, as "<folder>/<name>.h"
game/m.cpp:4: "dialogs/d.h": game may not include a header of dialogs, a layer above it
game/menu.h:2: a Qt name in a header outside the widget layer and the sound: QAction
logstore/l.cpp:1: a Qt name in a source outside the widget layer and the sound: QString
utils/u.cpp:1: a Qt name in a source outside the widget layer and the sound: QWidget
utils/u.cpp:4: a Qt name in a source outside the widget layer and the sound: qApp
utils/u.cpp:5: a Qt name in a source outside the widget layer and the sound: qint64
game/m.cpp:5: "widgets/q.h": a header of the Qt side of the widget layer or the sound, outside them
game/a: a cycle of includes: game/a -> game/b -> game/a
widgets/x: a cycle of includes: widgets/x -> widgets/y -> widgets/x'
status=0
found=$("$check" "$tree") || status=$?
if [ "$status" -eq 0 ] || [ "$found" != "$expected" ]; then
  printf 'status %s; found:\n%s\nexpected:\n%s\n' "$status" "$found" "$expected" >&2
  exit 1
fi
# The same tree with its offences taken away passes.
rm core/up.h game/m.cpp dialogs/d.h widgets/y.cpp utils/u.cpp game/b.cpp logstore/l.cpp
printf '#pragma once\nclass TForm1;\n' >game/menu.h
sed -i '2,3d' app/main.cpp
"$check" "$tree"
echo "every offence found; the tree without them passes"

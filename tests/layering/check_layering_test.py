#!/usr/bin/env python3
"""The layering check on a small tree of its own: what it lets pass, what it
refuses."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check_layering.py')

LAYOUT = """layer bottom low
layer middle mid
layer upper top
module low
module mid low
module top mid
module top/nested low
files tools/prog mid
"""


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w', encoding='utf-8') as f:
        f.write(text)


class CheckLayering(unittest.TestCase):
    def run_check(self, files, layout=LAYOUT):
        with tempfile.TemporaryDirectory() as root:
            write(root, 'modules.txt', layout)
            for path, text in files.items():
                write(root, path, text)
            result = subprocess.run([sys.executable, SCRIPT, os.path.join(root, 'modules.txt'), root],
                                    capture_output=True, text=True)
            return result.returncode, result.stdout

    BASE = {
        'low/Low.h': '#pragma once\n',
        'mid/Mid.h': '#include "low/Low.h"\n',
        'top/Top.cpp': '#include "mid/Mid.h"\n#include "low/Low.h"\n#include <vector>\n#include "Generated.h"\n',
        'top/nested/Nested.h': '#include "low/Low.h"\n',
        'tests/mid/mid_test.cpp': '#include "mid/Mid.h"\n#include "helper.h"\n',
        'tests/mid/helper.h': '#include "low/Low.h"\n',
        'tools/prog/main.cpp': '#include "mid/Mid.h"\n#include "Own.h"\n',
        'tools/prog/Own.h': '#pragma once\n',
    }

    def test_dependencies_direct_and_transitive_pass(self):
        code, out = self.run_check(self.BASE)
        self.assertEqual(code, 0, out)

    def test_refuses_an_include_upwards_or_sideways(self):
        cases = {
            'low/Bad.cpp': '#include "mid/Mid.h"\n',                # upwards
            'tests/low/low_test.cpp': '#include "top/Top.h"\n',     # a test too
            'top/nested/Bad.cpp': '#include "mid/Mid.h"\n',        # nested module: its own deps
            'tools/prog/more.cpp': '#include "top/nested/Nested.h"\n',  # a program
            'mid/sub/Rel.cpp': '#include "../../top/Top.h"\n',      # relative paths resolved
        }
        files = dict(self.BASE, **{'top/Top.h': '#pragma once\n'})
        for path, text in cases.items():
            with self.subTest(path=path):
                code, out = self.run_check(dict(files, **{path: text}))
                self.assertEqual(code, 1, out)
                self.assertIn(path + ':1:', out)

    def test_refuses_a_link_to_a_layer_above(self):
        # Nothing is included: the link alone is refused.
        code, out = self.run_check(self.BASE, LAYOUT + 'module low/up mid\n')
        self.assertEqual(code, 1, out)
        self.assertIn('low/up (bottom) links mid of a layer above it (middle)', out)
        # Beside it, in the same layer, is allowed.
        code, out = self.run_check(self.BASE, LAYOUT + 'module mid/side mid\n')
        self.assertEqual(code, 0, out)

    def test_refuses_modules_that_link_each_other_in_a_circle(self):
        # Beside each other in one layer: a library and its areas, one area
        # linking the library back through another.
        layout = LAYOUT + 'module top/a low\nmodule top/b top/a\nmodule top/c top/b\n'
        code, out = self.run_check(self.BASE, layout)
        self.assertEqual(code, 0, out)
        code, out = self.run_check(self.BASE, layout.replace('module top/a low', 'module top/a low top/c'))
        self.assertEqual(code, 1, out)
        self.assertIn('modules that link each other in a circle: top/a top/b top/c', out)
        code, out = self.run_check(self.BASE, layout + 'module top/d top/d\n')
        self.assertEqual(code, 1, out)
        self.assertIn('in a circle: top/d\n', out)

    def test_refuses_a_module_in_no_layer(self):
        code, out = self.run_check(self.BASE, LAYOUT + 'module elsewhere low\n')
        self.assertEqual(code, 1, out)
        self.assertIn('elsewhere: in no layer', out)

    def test_the_designs_picture_ranks_the_transports_under_the_kernel(self):
        # Without layer lines the design's picture holds: a transport that
        # links a kernel library links upwards; the kernel linking a
        # transport, and everything linking the framework, is allowed.
        layout = ('module platform/text\nmodule framework/core platform/text\n'
                  'module protocol/crypto framework/core\nmodule kernel/crypto framework/core\n'
                  'module kernel/session p2p\nmodule app/composition kernel/session\n')
        code, out = self.run_check({}, layout + 'module p2p protocol/crypto\n')
        self.assertEqual(code, 0, out)
        code, out = self.run_check({}, layout + 'module p2p kernel/crypto\n')
        self.assertEqual(code, 1, out)
        self.assertIn('p2p (transports) links kernel/crypto of a layer above it (kernel, calls, audio)', out)
        code, out = self.run_check({}, layout + 'module p2p framework/core\nmodule framework/x app/composition\n')
        self.assertEqual(code, 1, out)
        self.assertIn('framework/x (framework) links app/composition', out)

    def test_tests_may_include_the_modules_they_link_and_only_the_tests(self):
        # An area's tests that drive it in the library over it: the tests
        # may include that library, the area's own sources still may not.
        layout = LAYOUT + 'module top/area low\ntests top/area top\n'
        files = dict(self.BASE, **{'top/Top.h': '#pragma once\n', 'top/area/Area.h': '#include "low/Low.h"\n',
                                   'tests/top/area/area_test.cpp': '#include "top/Top.h"\n'})
        code, out = self.run_check(files, layout)
        self.assertEqual(code, 0, out)
        code, out = self.run_check(dict(files, **{'top/area/Bad.cpp': '#include "top/Top.h"\n'}), layout)
        self.assertEqual(code, 1, out)
        self.assertIn('top/area/Bad.cpp:1:', out)
        code, out = self.run_check(files, layout.replace('tests top/area top', 'tests top/area gone'))
        self.assertEqual(code, 1, out)
        self.assertIn('dependency gone is no module', out)

    def test_refuses_a_dependency_that_is_no_module(self):
        code, out = self.run_check(self.BASE, LAYOUT + 'module odd missing\n')
        self.assertEqual(code, 1, out)
        self.assertIn('missing', out)


if __name__ == '__main__':
    unittest.main()

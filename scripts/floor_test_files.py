"""Helpers of the floor checks' own tests: files of a small tree, and a
failed expectation that stops the test with its output."""
import os
import sys


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w', encoding='utf-8') as f:
        f.write(text)


def expect(condition, what, output):
    if not condition:
        print(f'FAILED: {what}\n{output}')
        sys.exit(1)

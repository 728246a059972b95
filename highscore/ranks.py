"""Ranks of best scores, kept in memory beside the store.

`ScoreRanks` is a sorted multiset of every player's best score: the scores sit in ascending order
in blocks of a few hundred, with a Fenwick tree over the block sizes. Counting the scores above a
given one is a bisection over the blocks' largest scores, one inside a block and a Fenwick prefix
sum: O(log n), never a walk over the players. Adding or removing a score moves at most one block's
worth of entries. Blocks are arrays of machine integers, not lists: the garbage collector has
nothing to walk in them (a million list entries would cost every full collection tens of ms), and
a score takes 8 bytes. It is rebuilt from the store's scores (read in order) when the service starts.

Rank rule: rank = 1 + the number of players with a strictly higher best score, so equal scores
share a rank and the next one skips (1, 2, 2, 4).
"""

from array import array
from bisect import bisect_left, bisect_right, insort

BLOCK = 512  # a block is split when it grows past 2 * BLOCK


class ScoreRanks:
    def __init__(self, ascending_scores=()):
        self._blocks = []
        block = array("q")
        previous = None
        for s in ascending_scores:
            if previous is not None and s < previous:
                raise ValueError("scores must come in ascending order")
            previous = s
            block.append(s)
            if len(block) == BLOCK:
                self._blocks.append(block)
                block = array("q")
        if block:
            self._blocks.append(block)
        self._reindex()

    def __len__(self):
        return self._size

    def _reindex(self):
        """Rebuilds the block maxima and the Fenwick tree over block sizes (O(blocks))."""
        self._maxes = [b[-1] for b in self._blocks]
        tree = [0] + [len(b) for b in self._blocks]
        n = len(self._blocks)
        for i in range(1, n + 1):
            parent = i + (i & -i)
            if parent <= n:
                tree[parent] += tree[i]
        self._tree = tree
        self._size = sum(len(b) for b in self._blocks)

    def _grow(self, index, delta):
        i = index + 1
        tree = self._tree
        n = len(tree) - 1
        while i <= n:
            tree[i] += delta
            i += i & -i
        self._size += delta

    def _before(self, index):
        """Number of scores in the blocks before block `index`."""
        total = 0
        i = index
        tree = self._tree
        while i > 0:
            total += tree[i]
            i -= i & -i
        return total

    def count_above(self, score):
        """Number of stored scores strictly greater than `score`."""
        b = bisect_right(self._maxes, score)
        if b == len(self._blocks):
            return 0
        block = self._blocks[b]
        inside = len(block) - bisect_right(block, score)
        return inside + self._size - self._before(b + 1)

    def rank_of(self, score):
        return 1 + self.count_above(score)

    def add(self, score):
        if not self._blocks:
            self._blocks.append(array("q", [score]))
            self._reindex()
            return
        b = bisect_left(self._maxes, score)
        if b == len(self._blocks):
            b -= 1
        block = self._blocks[b]
        insort(block, score)
        self._maxes[b] = block[-1]
        if len(block) > 2 * BLOCK:
            self._blocks[b:b + 1] = [block[:BLOCK], block[BLOCK:]]
            self._reindex()
        else:
            self._grow(b, 1)

    def remove(self, score):
        """Removes one occurrence of `score`; KeyError when there is none."""
        b = bisect_left(self._maxes, score)
        if b == len(self._blocks):
            raise KeyError(score)
        block = self._blocks[b]
        i = bisect_left(block, score)
        if i == len(block) or block[i] != score:
            raise KeyError(score)
        del block[i]
        if not block:
            del self._blocks[b]
            self._reindex()
        else:
            self._maxes[b] = block[-1]
            self._grow(b, -1)

    def replace(self, old, new):
        """A player's best moves from `old` (None: a new player) to `new`."""
        if old is not None:
            self.remove(old)
        self.add(new)

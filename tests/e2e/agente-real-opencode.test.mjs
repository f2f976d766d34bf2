// The real OpenCode in a pane of the real executable, against the scripted model
// server on loopback: prompts, the shell tool, states, usage and a restart
// (painel-real.mjs). OpenCode has no hook to wire: its pane's states come from
// its screen alone, so there is no end-of-turn report to look for.
import { after, before, test } from 'node:test';

import { agenteReal } from './painel-real.mjs';

const agente = agenteReal('opencode');
before(agente.antes);
after(agente.depois);

test('a one-line prompt runs the shell tool and its result goes back to the model', agente.umaLinha);
test('a three-line prompt with accents, CJK and emoji reaches the model as typed, with the blank OpenCode puts after a paste', agente.tresLinhas);
test('after a restart the pane resumes the conversation and the new agent got no terminal replies', agente.reabrir);
test('the usage report adds up to the tokens the model reported', agente.uso);

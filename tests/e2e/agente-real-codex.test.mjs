// The real Codex in a pane of the real executable, against the scripted model
// server on loopback: prompts, the shell tool, states, its end-of-turn report,
// usage and a restart (painel-real.mjs).
import { after, before, test } from 'node:test';

import { agenteReal } from './painel-real.mjs';

const agente = agenteReal('codex');
before(agente.antes);
after(agente.depois);

test('a one-line prompt runs the shell tool and its result goes back to the model', agente.umaLinha);
test('a three-line prompt with accents, CJK and emoji reaches the model byte for byte', agente.tresLinhas);
test("the agent's end-of-turn report reaches the application", agente.fimDeTurno);
test('after a restart the pane resumes the conversation and the new agent got no terminal replies', agente.reabrir);
test('the usage report adds up to the tokens the model reported', agente.uso);

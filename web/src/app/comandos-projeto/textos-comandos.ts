import { criarTradutor } from '../i18n/idioma';

export const textoComandos = criarTradutor({
  pt: {
    titulo: 'Permitir os comandos deste projeto?',
    mensagem: 'O .morvik/projeto.json deste projeto pede para rodar o que está abaixo. Ele vem do repositório: permita só se confiar em quem o escreveu. Até lá nada disso roda.',
    preparo: 'Roda antes do agente de cada tarefa',
    copiar: 'Copiados da pasta do projeto para cada tarefa',
    navegador: 'Servidores de navegador que cada agente inicia',
    agentes: 'Agentes que este projeto escolhe: rodam sem pedir aprovação e carregam os plugins e servidores do próprio repositório',
    tipos: 'Agentes dos tipos de tarefa deste projeto: rodam sem pedir aprovação',
    repositorio: 'Programas que a configuração do git deste repositório nomeia, e os seus hooks: o git os roda ao ler o status, ao criar worktrees e ao fazer merges',
    naoPermitir: 'Não permitir',
    permitir: 'Permitir e rodar',
    falhaLer: 'Não foi possível ler os comandos do projeto: {e}',
    falhaResponder: 'Não foi possível guardar a resposta: {e}',
    tentarDeNovo: 'Tentar de novo',
  },
  en: {
    titulo: "Allow this project's commands?",
    mensagem: "This project's .morvik/projeto.json asks to run what is below. It comes from the repository: allow it only if you trust whoever wrote it. Until then none of it runs.",
    preparo: "Runs before each task's agent",
    copiar: "Copied from the project folder into each task",
    navegador: 'Browser servers each agent starts',
    agentes: "Agents this project chooses: they run without asking for approval and load the repository's own plugins and servers",
    tipos: "Agents of this project's task types: they run without asking for approval",
    repositorio: "Programs this repository's git configuration names, and its hooks: git runs them when it reads the status, creates worktrees and merges",
    naoPermitir: "Don't allow",
    permitir: 'Allow and run',
    falhaLer: "Could not read the project's commands: {e}",
    falhaResponder: 'Could not keep the answer: {e}',
    tentarDeNovo: 'Try again',
  },
});

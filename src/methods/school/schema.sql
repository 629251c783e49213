-- School administration: courses, subjects, teachers, classes, enrolments, documents and fees.
-- Loading creates missing tables only: it never drops or alters a table or row that exists, so it
-- is safe on a database already in use. No foreign keys: the recording methods are made to be
-- resent and write their rows in any order.

-- Courses.
CREATE TABLE IF NOT EXISTS `cursos` (
    `ID`           INT NOT NULL,
    `DESCRICAO`    VARCHAR(100),
    `IDADE_MINIMA` DOUBLE,
    `IDADE_MAXIMA` DOUBLE,
    `LOTACAO`      DOUBLE,
    `OBSERVACAO`   VARCHAR(255),
    PRIMARY KEY (`ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Subjects.
CREATE TABLE IF NOT EXISTS `disciplinas` (
    `ID`            INT NOT NULL,
    `DESCRICAO`     VARCHAR(100),
    `CARGA_HORARIA` DOUBLE,
    `HORAS_SEMANA`  DOUBLE,
    `OBJETIVO`      TEXT,
    `CONTEUDO`      TEXT,
    PRIMARY KEY (`ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Teachers.
CREATE TABLE IF NOT EXISTS `docentes` (
    `ID`    INT NOT NULL,
    `NOME`  VARCHAR(60),
    `MANHA` VARCHAR(5),
    `TARDE` VARCHAR(5),
    `NOITE` VARCHAR(5),
    PRIMARY KEY (`ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Documents a student hands in.
CREATE TABLE IF NOT EXISTS `documentos` (
    `ID`        INT NOT NULL,
    `DESCRICAO` VARCHAR(100),
    PRIMARY KEY (`ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Kinds of fee.
CREATE TABLE IF NOT EXISTS `eventos_tipo` (
    `ID`         INT NOT NULL,
    `DESCRICAO`  VARCHAR(60),
    `FREQUENCIA` VARCHAR(20),
    PRIMARY KEY (`ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Fee items charged to a course or class.
CREATE TABLE IF NOT EXISTS `eventos` (
    `ID`             INT NOT NULL,
    `ID_EVENTO_TIPO` INT,
    `DESCRICAO`      VARCHAR(100),
    `MENSAGEM`       VARCHAR(255),
    `VALOR`          DOUBLE,
    `DESCONTO`       DOUBLE,
    `JUROS`          DOUBLE,
    `DIAVENCIMENTO`  VARCHAR(5),
    `QUANTIDADE`     INT,
    PRIMARY KEY (`ID`),
    -- delete check of a kind of fee
    KEY `ix_eventos_tipo` (`ID_EVENTO_TIPO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Classes: a course given in a year, a shift and a branch.
CREATE TABLE IF NOT EXISTS `turmas` (
    `ID`          INT NOT NULL,
    `ID_EMPRESA`  INT,
    `ID_CURSO`    INT,
    `DESCRICAO`   VARCHAR(100),
    `TOTAL_VAGAS` DOUBLE,
    `DATA_INICIO` DATE,
    `DATA_FIM`    DATE,
    `OBSERVACAO`  VARCHAR(255),
    `TURNO`       VARCHAR(20),
    `SITUACAO`    VARCHAR(10),
    PRIMARY KEY (`ID`),
    -- classes of a course
    KEY `ix_turmas_curso` (`ID_CURSO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Enrolments of students (customers) in classes.
CREATE TABLE IF NOT EXISTS `turmas_alunos` (
    `ID`             INT NOT NULL,
    `ANO`            INT,
    `ID_TURMA`       INT,
    `ID_ALUNO`       INT,
    `ID_RESPONSAVEL` INT,
    `OBSERVACAO`     VARCHAR(255),
    `SITUACAO`       VARCHAR(5),
    `DESCONTO`       DOUBLE,
    PRIMARY KEY (`ID`),
    -- enrolments of a class
    KEY `ix_turmas_alunos_turma` (`ID_TURMA`),
    -- enrolments of a student
    KEY `ix_turmas_alunos_aluno` (`ID_ALUNO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Marks of an enrolment per subject.
CREATE TABLE IF NOT EXISTS `disciplinas_aluno` (
    `ID_TURMA_ALUNO` INT NOT NULL,
    `ID_DISCIPLINA`  INT NOT NULL,
    `NOTA1`          DOUBLE,
    `NOTA2`          DOUBLE,
    `NOTA3`          DOUBLE,
    `NOTA4`          DOUBLE,
    `PONTOS`         DOUBLE,
    `MEDIA`          DOUBLE,
    `RECUPERACAO`    DOUBLE,
    `SITUACAO`       VARCHAR(10),
    PRIMARY KEY (`ID_TURMA_ALUNO`, `ID_DISCIPLINA`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Subjects of a course.
CREATE TABLE IF NOT EXISTS `disciplinas_curso` (
    `ID_CURSO`      INT NOT NULL,
    `ID_DISCIPLINA` INT NOT NULL,
    PRIMARY KEY (`ID_CURSO`, `ID_DISCIPLINA`),
    -- delete check of a subject
    KEY `ix_disciplinas_curso_disciplina` (`ID_DISCIPLINA`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Subjects a teacher teaches.
CREATE TABLE IF NOT EXISTS `disciplinas_docente` (
    `ID_DOCENTE`    INT NOT NULL,
    `ID_DISCIPLINA` INT NOT NULL,
    PRIMARY KEY (`ID_DOCENTE`, `ID_DISCIPLINA`),
    -- delete check of a subject
    KEY `ix_disciplinas_docente_disciplina` (`ID_DISCIPLINA`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Documents a course requires.
CREATE TABLE IF NOT EXISTS `documentos_curso` (
    `ID_CURSO`     INT NOT NULL,
    `ID_DOCUMENTO` INT NOT NULL,
    PRIMARY KEY (`ID_CURSO`, `ID_DOCUMENTO`),
    -- delete check of a document
    KEY `ix_documentos_curso_documento` (`ID_DOCUMENTO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Documents of an enrolment.
CREATE TABLE IF NOT EXISTS `doc_turma_aluno` (
    `ID_TURMA_ALUNO` INT NOT NULL,
    `ID_ALUNO`       INT NOT NULL,
    `ID_DOCUMENTO`   INT NOT NULL,
    `ENTREGUE`       VARCHAR(5),
    PRIMARY KEY (`ID_TURMA_ALUNO`, `ID_ALUNO`, `ID_DOCUMENTO`),
    -- delete check of a document
    KEY `ix_doc_turma_aluno_documento` (`ID_DOCUMENTO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Fee items of a course.
CREATE TABLE IF NOT EXISTS `eventos_curso` (
    `ID_CURSO`  INT NOT NULL,
    `ID_EVENTO` INT NOT NULL,
    PRIMARY KEY (`ID_CURSO`, `ID_EVENTO`),
    -- delete check of a fee item
    KEY `ix_eventos_curso_evento` (`ID_EVENTO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Fee items of a class.
CREATE TABLE IF NOT EXISTS `eventos_turma` (
    `ID_TURMA`  INT NOT NULL,
    `ID_EVENTO` INT NOT NULL,
    PRIMARY KEY (`ID_TURMA`, `ID_EVENTO`),
    -- delete check of a fee item
    KEY `ix_eventos_turma_evento` (`ID_EVENTO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
